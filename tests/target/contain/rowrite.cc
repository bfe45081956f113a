// A task that stores into the kernel interface page. The kernel maps that
// page into every space read-only for the user, and none of the task's
// regions covers it, so the store is a permission fault its pager must
// refuse. The task must never get to judge the store itself.
#include <q7/api/kip.h>
#include <stdio.h>

int main(void)
{
	volatile u32 *magic = (volatile u32 *)KIP_ADDRESS;
	printf("ROWRITE: storing into the kip page at 0x%x.\n", KIP_ADDRESS);
	// The word it already holds: should the store ever go through, the
	// other tasks' kip stays intact and only the next line tells.
	*magic = *magic;
	printf("FAIL ROWRITE: the store went through.\n");
	return 0;
}
