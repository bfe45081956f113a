// The physical page allocator. Pages handed out are physical and untouched;
// the allocator's own records are reached through the pager's window on
// physical memory (q7_map_helper / q7_unmap_helper).
#include <mm/alloc_page.h>

#include <q7/lib/bug.h>
#include <q7lib/arch/syscalls.h>

namespace {


inline page_area *area_of(list_head *node)
{
	return list_entry(node, &page_area::list);
}

mem_cache *new_record_cache(void *page)
{
	return mem_cache_init(page, PAGE_SIZE, sizeof(page_area), 0);
}

// A slot of `cache` as a record that knows its cache, or none when full.
page_area *take_record(mem_cache *cache)
{
	page_area *area = (page_area *)mem_cache_alloc(cache);
	if (area)
		area->cache = cache;
	return area;
}

// Whether the page at physical `addr` holds records of the allocator's own:
// the spare, or the cache of a listed area's record, which covers every data
// cache and cache-page cache in use (a cache whose last record goes is given
// back at once). The start-up caches are never listed, so never freed.
bool holds_records(page_allocator *p, unsigned long addr)
{
	if ((unsigned long)virt_to_phys(p->spare) == addr)
		return true;
	for (page_area &a : list_entries(&p->page_area_list, &page_area::list))
		if ((unsigned long)virt_to_phys(a.cache) == addr)
			return true;
	return false;
}

// The listed area that holds page frame `pfn`.
page_area *area_holding(u32 pfn)
{
	for (page_area &a : list_entries(&allocator.page_area_list, &page_area::list))
		if (pfn >= a.pfn && pfn - a.pfn < a.numpages)
			return &a;
	return 0;
}

} // namespace

// Lists point to themselves from the start, so a request before
// init_page_allocator finds nothing instead of following null links.
constinit page_allocator allocator = {
	{&allocator.page_area_list, &allocator.page_area_list},
	{&allocator.dcache_list, &allocator.dcache_list},
	{&allocator.ccache_list, &allocator.ccache_list},
	0,
};

// Makes the page at *start a record cache whose first slot describes that
// page. The record stays off page_area_list, so the page is never handed out.
mem_cache *new_allocator_startup_cache(unsigned long *start)
{
	mem_cache *cache = new_record_cache(q7_map_helper((void *)*start, 1));
	page_area *area = take_record(cache);
	INIT_LIST_HEAD(&area->list);
	area->pfn = *start >> PAGE_SHIFT;
	area->numpages = 1;
	area->used = 1;
	*start += PAGE_SIZE;
	return cache;
}

void init_page_allocator(unsigned long start, unsigned long end)
{
	page_allocator *p = &allocator;

	INIT_LIST_HEAD(&p->dcache_list);
	INIT_LIST_HEAD(&p->ccache_list);
	INIT_LIST_HEAD(&p->page_area_list);

	// The two start-up caches and the spare need three pages of the range;
	// with fewer the allocator cannot even hold its own records, so stop at
	// the cause rather than leave an allocator that fails later. The pager
	// checks its range before it calls.
	if (end < start || end - start < ALLOCATOR_MIN_PAGES * PAGE_SIZE)
		BUG();

	mem_cache *dcache = new_allocator_startup_cache(&start);
	list_add(&dcache->list, &p->dcache_list);
	mem_cache *ccache = new_allocator_startup_cache(&start);
	list_add(&ccache->list, &p->ccache_list);

	page_area *area = take_record(dcache);
	INIT_LIST_HEAD(&area->list);
	area->pfn = start >> PAGE_SHIFT;
	area->numpages = (end >> PAGE_SHIFT) - area->pfn;
	area->used = 0;
	list_add(&area->list, &p->page_area_list);

	// Cut from the top: the spare is the last page of the range.
	p->spare = new_record_cache(q7_map_helper(alloc_page(1), 1));
}

page_area *get_free_page_area(int quantity, page_allocator *p, list_head *cache_list)
{
	if (quantity <= 0)
		return 0;
	u32 want = (u32)quantity;

	for (page_area &area : list_entries(&p->page_area_list, &page_area::list)) {
		if (area.used)
			continue;
		if (area.numpages > want) {
			// Fix the block and its successor before obtaining the record:
			// a nested one-page allocation may cut the page just below the
			// block and list it right after this area.
			area.numpages -= want;
			u32 pfn = area.pfn + area.numpages;
			list_head *next = area.list.next;

			page_area *block = new_page_area(p, cache_list);
			if (!block) {
				area.numpages += want;
				return 0;
			}
			block->pfn = pfn;
			block->numpages = want;
			block->used = 1;
			list_add_tail(&block->list, next);
			return block;
		}
		if (area.numpages == want) {
			area.used = 1;
			return &area;
		}
	}
	return 0;
}

void *alloc_page(int quantity)
{
	page_area *area = get_free_page_area(quantity, &allocator, 0);
	return area ? (void *)((unsigned long)area->pfn << PAGE_SHIFT) : 0;
}

page_area *new_page_area(page_allocator *p, list_head *ccache)
{
	list_head *caches = ccache ? ccache : &p->dcache_list;

	for (mem_cache &cache : list_entries(caches, &mem_cache::list)) {
		page_area *area = take_record(&cache);
		if (area)
			return area;
	}
	// At the limit of the cache-page caches no record can be had here; the
	// caller, new_dcache, then falls back on the spare, which refills
	// ccache_list and builds a fresh spare, so the allocator keeps growing as
	// long as it has pages.
	if (ccache)
		return 0;

	mem_cache *dcache = new_dcache(p);
	return dcache ? take_record(dcache) : 0;
}

mem_cache *new_dcache(page_allocator *p)
{
	void *page = alloc_page_using_cache(p, &p->ccache_list);
	if (page)
		return new_record_cache(page);

	// The reserve: the spare serves the records of two pages, one for the
	// data cache asked for and one for the next spare, and then stays on
	// ccache_list as an ordinary cache-page cache.
	list_add(&p->spare->list, &p->ccache_list);
	if (mem_cache_total_empty(p->spare) <= 1)
		BUG();
	void *first = alloc_page_using_cache(p, &p->ccache_list);
	if (!first)
		BUG();
	void *second = alloc_page_using_cache(p, &p->ccache_list);
	if (!second)
		BUG();
	p->spare = new_record_cache(second);
	return new_record_cache(first);
}

void *alloc_page_using_cache(page_allocator *p, list_head *c)
{
	page_area *area = get_free_page_area(1, p, c);
	if (!area)
		return 0;
	return q7_map_helper((void *)((unsigned long)area->pfn << PAGE_SHIFT), 1);
}

int free_page(void *paddr)
{
	return find_and_free_page_area(paddr, &allocator);
}

int find_and_free_page_area(void *addr, page_allocator *p)
{
	list_head *head = &p->page_area_list;
	page_area *area = 0;

	for (page_area &a : list_entries(head, &page_area::list)) {
		if (a.used && ((unsigned long)a.pfn << PAGE_SHIFT) == (unsigned long)addr) {
			area = &a;
			break;
		}
	}
	if (!area)
		return -1;
	// Such a page is in use for as long as it holds records: handed out
	// again, its next owner would overwrite them. Only a defect of the
	// caller gives one back.
	if (holds_records(p, (unsigned long)addr))
		BUG();

	area->used = 0;
	if (area->list.prev != head && !area_of(area->list.prev)->used)
		area = merge_free_areas(area_of(area->list.prev), area);
	if (area->list.next != head && !area_of(area->list.next)->used)
		merge_free_areas(area, area_of(area->list.next));
	return 0;
}

// Returns the listed area that now holds `before`'s pages: `before` itself,
// unless giving back an emptied cache page merged it away.
page_area *merge_free_areas(page_area *before, page_area *after)
{
	if (before->pfn + before->numpages != after->pfn || before->used || after->used ||
	    before == after)
		BUG();

	before->numpages += after->numpages;
	list_del(&after->list);
	mem_cache *cache = after->cache;
	mem_cache_free(cache, after);
	if (!mem_cache_is_empty(cache))
		return before;

	// The nested free below may merge the cache's page with `before` and give
	// `before`'s record back too, so remember its pages, not the record.
	u32 pfn = before->pfn;
	list_del(&cache->list);
	if (free_page(q7_unmap_helper(cache, 1)) < 0)
		BUG();
	return area_holding(pfn);
}
