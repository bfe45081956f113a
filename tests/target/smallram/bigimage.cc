// A task whose image is mostly zero-initialised data: 8 MiB, half of the
// 16 MB board it is booted on. Every page of it the task touches costs a
// frame of its own, so storing one byte in each page in turn runs the pager
// out of frames part of the way through. The task must never get to judge
// the last page itself.
#include <q7/arch/arm/types.h>
#include <stdio.h>

#define BIG_PAGES 2048

namespace {

alignas(PAGE_SIZE) u8 big[BIG_PAGES][PAGE_SIZE];

} // namespace

int main(void)
{
	printf("BIGIMAGE: touching %d pages from 0x%x.\n", BIG_PAGES, (unsigned)(unsigned long)big);
	for (int i = 0; i < BIG_PAGES; i++)
		((volatile u8 *)big[i])[0] = 1;
	printf("FAIL BIGIMAGE: every page touched.\n");
	return 0;
}
