// The kernel operations (q7/abi/ops.h).
#pragma once

#include <kernel/thread.h>

// The svc handler (entry.S): runs the operation whose entry code issued the
// svc for the running thread, its registers saved in current->ctx, and
// picks who runs next. The message entry's svc goes to handle_ipc instead.
extern "C" void handle_svc(regs *f);
