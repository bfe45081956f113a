// Bench builds only (Q7_BENCH): SP804 timer 1 counts instructions from the
// kernel's first steps (see q7/bench/counter.h). The start-up bench build
// (Q7_BENCH_STARTUP) also reports two moments of the start-up as bench rows:
// the pager's first wait for a message (just after "INITTASK: Initiating
// ipc.") and the pager's taking of the second task's sync message. Other
// builds compile every hook to nothing.
#pragma once

#include <kernel/thread.h>

#ifdef Q7_BENCH
// Starts the counter; the MMU is still off.
void bench_counter_start();
#else
inline void bench_counter_start() {}
#endif

#ifdef Q7_BENCH_STARTUP
// Thread `t` has entered ipc.
void bench_ipc(const thread *t);
// `msg` has just been delivered to `receiver`.
void bench_delivered(const thread *receiver, const u32 *msg);
#else
inline void bench_ipc(const thread *) {}
inline void bench_delivered(const thread *, const u32 *) {}
#endif
