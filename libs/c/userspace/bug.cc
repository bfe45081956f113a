// The report of a broken invariant. BUG() passes the place of the check.
#include <q7/lib/bug.h>
#include <stdio.h>

extern "C" void __bug(const char *file, const char *func, int line)
{
	printf("BUG in file: %s function: %s line: %d\n", file, func, line);
	__bug_halt();
}
