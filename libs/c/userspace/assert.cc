// The report of a failed assert(), then the trap that stops the task.
#include <assert.h>
#include <q7/lib/bug.h>
#include <stdio.h>

extern "C" void __assert_failed(const char *expr, const char *file, const char *func, int line)
{
	printf("Assertion failed: %s, file: %s function: %s line: %d\n", expr, file, func, line);
	__trap_task();
}
