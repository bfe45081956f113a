// The kmalloc heap. All addresses here are in the pager's own space; a group
// of n pages at physical P lives at phys_to_virt(P).
#include <kmalloc/kmalloc.h>

#include <mm/alloc_page.h>
#include <q7/lib/bug.h>
#include <q7lib/arch/syscalls.h>
#include <stdio.h>
#include <string.h>

namespace {

constexpr unsigned long HEADER_SIZE = sizeof(km_area);
constexpr int FIRST_GROUP_PAGES = 3;

inline km_area *area_of(list_head *node)
{
	return list_entry(node, &km_area::list);
}

// A fresh group: one free area over all of it, first-area mark set.
km_area *new_group_area(void *group, int npages)
{
	km_area *area = (km_area *)group;
	INIT_LIST_HEAD(&area->list);
	area->vaddr = (unsigned long)group + HEADER_SIZE;
	area->size = npages * PAGE_SIZE - HEADER_SIZE;
	area->used = 0;
	area->pg_alloc_pages = npages;
	return area;
}

} // namespace

// Empty from the start, so a walk before kmalloc_init finds nothing.
constinit list_head km_area_start = {&km_area_start, &km_area_start};

int kmalloc_init(void)
{
	INIT_LIST_HEAD(&km_area_start);
	void *pages = alloc_page(FIRST_GROUP_PAGES);
	if (!pages)
		return -1;
	km_area *area = new_group_area(q7_map_helper(pages, FIRST_GROUP_PAGES), FIRST_GROUP_PAGES);
	list_add(&area->list, &km_area_start);
	return 0;
}

km_area *find_free_km_area(int size, list_head *km_areas)
{
	const unsigned long alignment_extra_max = 3;
	unsigned long request = (unsigned long)size;
	// Room for the request, the largest alignment shift and the new header.
	unsigned long dividable_size = request + alignment_extra_max + HEADER_SIZE;

	for (km_area &area : list_entries(km_areas, &km_area::list)) {
		if (area.used)
			continue;
		if (area.size >= dividable_size) {
			// Cut from the top, so the free area keeps its header and place.
			area.size -= dividable_size;
			unsigned long addr = area.vaddr + area.size;
			unsigned long addr_aligned = (addr + 3) & ~3UL;
			unsigned long alignment_used = addr_aligned - addr;
			unsigned long alignment_unused = alignment_extra_max - alignment_used;
			area.size += alignment_used;

			km_area *block = (km_area *)addr_aligned;
			block->vaddr = addr_aligned + HEADER_SIZE;
			block->size = request + alignment_unused;
			block->used = 1;
			block->pg_alloc_pages = 0;
			list_add(&block->list, &area.list);
			return block;
		}
		if (area.size >= request) {
			area.used = 1;
			return &area;
		}
	}
	return 0;
}

void kmalloc_add_new_pages(void *ppage, int npages, list_head *km_areas)
{
	list_add_tail(&new_group_area(ppage, npages)->list, km_areas);
}

int kmalloc_get_free_pages(int size, list_head *km_areas)
{
	// The group's own first header and the header of the block to be cut.
	unsigned long totalsize = (unsigned long)size + 2 * HEADER_SIZE;
	int npages = totalsize / PAGE_SIZE + ((totalsize & PAGE_MASK) ? 1 : 0);

	void *pages = alloc_page(npages);
	if (!pages)
		return -1;
	void *group = q7_map_helper(pages, npages);
	if (npages * PAGE_SIZE < (unsigned long)size + HEADER_SIZE)
		BUG();
	kmalloc_add_new_pages(group, npages, km_areas);
	return 0;
}

void *kmalloc(int size)
{
	// A negative size is refused like an exhausted heap: callers already
	// handle 0, and taken as unsigned it would cut a block larger than memory.
	if (size < 0)
		return 0;

	km_area *area = find_free_km_area(size, &km_area_start);
	if (!area) {
		if (kmalloc_get_free_pages(size, &km_area_start) < 0)
			return 0;
		area = find_free_km_area(size, &km_area_start);
		if (!area)
			BUG();
	}
	return (void *)area->vaddr;
}

void *kzalloc(int size)
{
	void *block = kmalloc(size);
	if (block)
		memset(block, 0, size);
	return block;
}

int kfree(void *virtual_addr)
{
	return find_and_free_km_area(virtual_addr, &km_area_start);
}

int find_and_free_km_area(void *vaddr, list_head *areas)
{
	if (!vaddr)
		return -1;

	km_area *area = 0;
	for (km_area &a : list_entries(areas, &km_area::list)) {
		if (a.used && a.vaddr == (unsigned long)vaddr) {
			area = &a;
			break;
		}
	}
	if (!area)
		return -1;

	area->used = 0;
	if (area->list.prev != areas && !area_of(area->list.prev)->used) {
		km_area *merged = km_merge_free_areas(area_of(area->list.prev), area);
		if (merged)
			area = merged;
	}
	if (area->list.next != areas && !area_of(area->list.next)->used) {
		km_area *merged = km_merge_free_areas(area, area_of(area->list.next));
		if (merged)
			area = merged;
	}
	km_free_empty_pages(area);
	return 0;
}

// Merges `after` into `before`; none when `after` begins a group, since
// groups are never joined even where their pages happen to touch.
km_area *km_merge_free_areas(km_area *before, km_area *after)
{
	if (after->pg_alloc_pages)
		return 0;
	if (before->vaddr + before->size + HEADER_SIZE != after->vaddr || before->used || after->used ||
	    before == after)
		BUG();
	before->size += after->size + HEADER_SIZE;
	list_del(&after->list);
	return before;
}

// Gives a group back to the page allocator once its first area spans it all.
void km_free_empty_pages(km_area *free_area)
{
	if (!free_area->pg_alloc_pages)
		return;
	if (((unsigned long)free_area & PAGE_MASK) || free_area->used)
		BUG();

	unsigned long wholesize = free_area->pg_alloc_pages * PAGE_SIZE;
	if (free_area->size + HEADER_SIZE < wholesize)
		return; // blocks of the group are still in use

	if (free_area->size < PAGE_SIZE - HEADER_SIZE)
		BUG();
	if ((free_area->size + HEADER_SIZE) & PAGE_MASK) {
		printf("Error: free_area->size: 0x%lu, with km_area_struct: 0x%lu, PAGE_MASK: 0x%x\n",
		       free_area->size, free_area->size + HEADER_SIZE, (unsigned int)PAGE_MASK);
		BUG();
	}

	list_del(&free_area->list);
	int npages = free_area->pg_alloc_pages;
	if (free_page(q7_unmap_helper(free_area, npages)) < 0)
		BUG();
}
