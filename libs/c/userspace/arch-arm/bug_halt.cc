// After a BUG report the task stops here for good. There is no exit to take:
// the kernel knows no task end, and spinning keeps the report on the console.
#include <q7/lib/bug.h>

extern "C" void __bug_halt(void)
{
	for (;;)
		asm volatile("");
}
