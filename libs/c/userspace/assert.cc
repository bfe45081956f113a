// The report of a failed assert(), then abort, which ends the task.
#include <assert.h>
#include <stdio.h>
#include <stdlib.h>

extern "C" void __assert_failed(const char *expr, const char *file, const char *func, int line)
{
	printf("Assertion failed: %s, file: %s function: %s line: %d\n", expr, file, func, line);
	abort();
}
