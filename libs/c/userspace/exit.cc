// The end of a task: a message to its pager, which stops the sender the
// kernel names (so a task can end itself, never another) after a line that
// says how it ended, and gives back everything it held. The send returns
// only if the pager would not take it; the task then traps, which the
// pager stops it for as for any exception (the twin aborts there).
#include <q7/abi/calls.h>
#include <q7/lib/bug.h>
#include <q7lib/arch/message.h>
#include <q7lib/arch/syscalls.h>
#include <stdlib.h>

namespace {

// The registered handlers, run last first; constant-initialised.
void (*handlers[ATEXIT_MAX])(void);
int registered;

[[noreturn]] void end(u32 status, u32 how)
{
	write_mr(status, 1);
	write_mr(how, 2);
	q7_ipc(PAGER_TID, TID_NONE, IPC_TAG_EXIT);
	__trap_task();
}

} // namespace

extern "C" {

int atexit(void (*func)(void))
{
	if (registered == ATEXIT_MAX)
		return -1;
	handlers[registered++] = func;
	return 0;
}

void exit(int status)
{
	// A handler may register another; each runs once.
	while (registered > 0)
		handlers[--registered]();
	end((u32)status, EXIT_HOW_EXIT);
}

void _Exit(int status)
{
	end((u32)status, EXIT_HOW_EXIT);
}

void abort(void)
{
	end(0, EXIT_HOW_ABORT);
}

} // extern "C"
