// The kernel operations (q7/abi/ops.h).
#pragma once

#include <kernel/thread.h>

// The svc handler (entry.S): runs the operation whose entry code issued the
// svc for the running thread, its registers saved in current->ctx, and
// picks who runs next. The message entry's svc goes to handle_ipc instead,
// and the pager's one-page map and unmap run in entry.S itself.
extern "C" void handle_svc(regs *f);
// The rest of entry.S's one-page map when the page's megabyte has no coarse
// table yet: the call's checks passed, `flags` is MAP_USR_RW or MAP_USR_RO.
// Returns 0, or E_NOMEM with the caches and TLBs flushed.
extern "C" int map_in_new_table(thread *target, u32 phys, u32 virt, u32 flags);
