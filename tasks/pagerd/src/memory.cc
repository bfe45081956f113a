// Physical memory as the pager sees it: one bank from frame 0 and the page
// array of one record per frame, reached, like every frame the pager maps
// for itself, through its window (q7/lib/window.h).
#include <memory.h>

#include <q7/lib/bug.h>
#include <q7lib/arch/syscalls.h>
#include <stdio.h>

struct membank membank[1];
page *page_array;

// Places the page array in the frames right above the highest frame in use;
// the page allocator then owns everything from membank->free up.
int init_physmem(struct initdata *initdata, struct membank *membank)
{
	page_bitmap *pmap = &initdata->page_map;
	u32 npages = pmap->pfn_end - pmap->pfn_start;

	// Frame numbers, bit numbers and array indices coincide only from frame 0.
	if (pmap->pfn_start != 0)
		BUG();
	membank->start = pmap->pfn_start * PAGE_SIZE;
	membank->end = pmap->pfn_end * PAGE_SIZE;
	membank->free = 0;

	for (u32 i = 0; i < npages; i++)
		if (frame_used(pmap, i))
			membank->free = (i + 1) * PAGE_SIZE;
	// With no frame in use, not even the kernel's frame 0, the array would
	// be placed on frame 0, which the kernel never maps for the pager.
	if (membank->free == 0)
		BUG();

	u32 pg_npages = (npages * sizeof(page) + PAGE_SIZE - 1) / PAGE_SIZE;
	u32 pg_spfn = membank->free / PAGE_SIZE - membank->start / PAGE_SIZE;
	u32 pg_epfn = pg_spfn + pg_npages;
	// A board short of memory, not a defect: the array does not fit above
	// the used frames (every frame in use included). What is left for the
	// page allocator is checked by the caller.
	if (pg_epfn > pmap->pfn_end) {
		printf("INITTASK: No memory for the page array.\n");
		return initialisation_failed(-12);
	}

	membank->page_array = (page *)q7_map_helper((void *)membank->free, pg_npages);
	membank->free += pg_npages * PAGE_SIZE;
	for (u32 f = pg_spfn; f < pg_epfn; f++)
		pmap->map[f / 32] |= 1u << (f % 32);

	u32 ffree_addr = 0;
	for (u32 i = 0; i < npages; i++) {
		page *p = &membank->page_array[i];
		INIT_LIST_HEAD(&p->list);
		if (!frame_used(pmap, i))
			p->count = -1;
		else
			ffree_addr = (i + 1) * PAGE_SIZE;
	}
	if (membank->free != ffree_addr)
		BUG();

	page_array = membank->page_array;
	return 0;
}
