/* A C program that frees a block twice: the runtime names the pointer and
 * aborts, and the pager stops the task. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <verdict.h>

int main(void)
{
	struct verdicts v = {"BADFREE", 0};
	char *p = malloc(100);
	char *q = malloc(100);
	verdict_check(&v, p && q && q >= p + 100, "two blocks apart");
	memset(p, 1, 100);
	free(p);
	char *again = malloc(100);
	verdict_check(&v, again == p, "a freed block is handed out again");
	free(again);
	verdict_done(&v);
	printf("BADFREE: freeing 0x%x a second time.\n", (unsigned)(uintptr_t)p);
	free(p);
	printf("FAIL BADFREE: went on.\n");
	return 0;
}
