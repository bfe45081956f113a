// A task that stores into the kernel interface page. The kernel maps that
// page into every space read-only for the user, and none of the task's
// regions covers it, so the store is a permission fault its pager must
// refuse. The line after the store must never appear.
#include <q7/api/kip.h>
#include <stdio.h>

int main(void)
{
	volatile u32 *magic = (volatile u32 *)KIP_ADDRESS;
	printf("ROWRITE: storing into the kip page.\n");
	// The word it already holds: should the store ever go through, the
	// other tasks' kip stays intact and only the next line tells.
	*magic = *magic;
	printf("ROWRITE: the store went through.\n");
	return 0;
}
