// The kernel operations (q7/abi/ops.h).
#pragma once

#include <kernel/thread.h>

// Runs operation `n` for `t` (its registers saved in t->ctx); handle_svc
// passes SYS_IPC to ipc itself. The result goes to t->ctx.r[0] unless `t`
// waits or retries. True when `t` gives up the rest of its time slice.
bool do_syscall(thread *t, u32 n);
