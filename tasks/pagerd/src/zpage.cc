// The one page of zeros that every task reads until it first writes an
// anonymous page.
#include <kdata.h>
#include <vm_area.h>

#include <mm/alloc_page.h>
#include <q7/lib/bug.h>
#include <q7lib/arch/syscalls.h>
#include <stdio.h>
#include <string.h>

u32 zpage_p;
page *zpage;

int init_zero_page(void)
{
	zpage_p = (u32)(unsigned long)alloc_page(1);
	if (!zpage_p) {
		printf("INITTASK: No memory for the zero page.\n");
		return initialisation_failed(-12);
	}
	zpage = &page_array[zpage_p >> PAGE_SHIFT];

	void *va = q7_map_helper((void *)(unsigned long)zpage_p, 1);
	memset(va, 0, PAGE_SIZE);
	q7_unmap_helper(va, 1);
	zpage->count++;
	return 0;
}

void put_zero_page(void)
{
	zpage->count--;
	if (zpage->count < 0)
		BUG();
}
