// The ten kernel operations.
#pragma once

#include <kernel/thread.h>

// Runs operation `n` for `t` (its registers saved in t->ctx): any but
// SYS_IPC, which handle_svc passes to ipc itself. The result goes to
// t->ctx.r[0] unless `t` waits or retries. True when `t` gives up the rest
// of its time slice.
bool do_syscall(thread *t, u32 n);
