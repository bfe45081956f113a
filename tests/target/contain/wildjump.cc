// A task that branches into the kernel's code. The kernel's RAM is mapped in
// every space for the kernel alone and lies outside all of the task's
// regions, so the fetch is a prefetch abort its pager must refuse. The task
// must never get to judge the branch itself.
#include <stdio.h>

// Kernel text, a page past the vectors.
#define KERNEL_CODE 0x00001000u

int main(void)
{
	// Through a volatile: the compiler may not reason about the target.
	void (*volatile target)(void) = (void (*)(void))KERNEL_CODE;
	printf("WILDJUMP: branching to 0x%x.\n", KERNEL_CODE);
	target();
	printf("FAIL WILDJUMP: came back from the kernel's code.\n");
	return 0;
}
