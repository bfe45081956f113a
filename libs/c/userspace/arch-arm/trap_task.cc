// A task that cannot go on stops itself with a breakpoint: the kernel hands
// the debug event to its pager, which reports it in one line and stops the
// task, and only that task.
#include <q7/lib/bug.h>

extern "C" void __trap_task(void)
{
	for (;;)
		asm volatile("bkpt #0xa55e");
}
