/* A C program whose assert fails: the report names the expression, the
 * file, the function and the line, and the task aborts there, which the
 * pager reports in one line. */
/* The board's build defines NDEBUG, as release builds do: this program
 * keeps its asserts. */
#undef NDEBUG
#include <assert.h>
#include <stdio.h>
#include <stdlib.h>

/* Read at run time, so that the compiler cannot drop the check. */
static volatile int stock = -3;

int main(void)
{
	const int left = stock;
	printf("CASSERT: checking that %d in stock is not negative.\n", left);
	assert(left >= 0);
	printf("FAIL CASSERT: went on.\n");
	return 0;
}
