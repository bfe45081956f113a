// The physical page allocator: runs of contiguous 4096-byte pages from the
// one range the pager owns, first fit from the top of the lowest free area
// that is large enough. Its records live in memory caches built in pages of
// that same range.
#pragma once

#include <memcache/memcache.h>
#include <mm/frame_bits.h>
#include <q7/arch/arm/types.h>
#include <q7/lib/list.h>
#include <stddef.h>

// One run of pages, free or in use.
struct page_area {
	list_head list;		// 0x00: link in allocator.page_area_list
	u32 used;		// 0x08: 0 free, 1 in use
	u32 pfn;		// 0x0c: first page frame
	u32 numpages;		// 0x10
	mem_cache *cache;	// 0x14: the cache whose slot holds this record
};
static_assert(sizeof(page_area) == 24);
static_assert(offsetof(page_area, cache) == 0x14);

// What the allocator would otherwise find by walking its areas, kept in
// pages it takes from the start of its own range: for every frame of the
// range, whether an area starts there (free or in use) and which, and
// whether the page holds the allocator's own records.
struct page_index {
	u32 base;		// frame of the range's first page
	u32 frames;		// frames of the range
	page_area **area_at;	// [f - base]: the area starting at frame f, where a start bit is set
	frame_bits free_start;	// a free area starts at the frame
	u32 *used_start;	// an area in use starts at the frame
	u32 *records;		// the page holds records: a record cache, the spare, this index
	u32 *data_cache;	// the page is a data cache on dcache_list
	frame_bits pinned;	// the page is a record cache holding only records of free
				// areas, which no other cache had room for yet
};

struct page_allocator {
	list_head page_area_list;	// every area, ascending pfn
	list_head dcache_list;		// caches of the records alloc_page works with, those
					// with a free slot ahead of full ones
	list_head ccache_list;		// caches of the records of data-cache pages
	mem_cache *spare;		// a record cache in reserve, on no list
	page_index index;
	u32 free_pages;			// pages of all free areas
};

extern page_allocator allocator;

// The fewest pages init_page_allocator takes: its two start-up caches, one
// page of index and the spare. A smaller range is the caller's defect and a
// BUG report.
#define ALLOCATOR_MIN_PAGES 4

// Pages of the index over a range of `pages` pages.
u32 page_index_pages(u32 pages);
// Pages init_page_allocator keeps for itself over a range of `pages` pages:
// the start-up caches, the index and the spare.
u32 page_allocator_own_pages(u32 pages);

void init_page_allocator(unsigned long start, unsigned long end);
// Physical address of `quantity` contiguous pages now in use, 0 for none.
// The pages are neither mapped nor cleared.
void *alloc_page(int quantity);
// Gives back a whole area by its first page: 0, or -1 when no area in use
// starts at paddr.
int free_page(void *paddr);

mem_cache *new_allocator_startup_cache(unsigned long *start);
page_area *get_free_page_area(int quantity, page_allocator *p, list_head *cache_list);
page_area *new_page_area(page_allocator *p, list_head *ccache);
mem_cache *new_dcache(page_allocator *p);
void *alloc_page_using_cache(page_allocator *p, list_head *c);
int find_and_free_page_area(void *addr, page_allocator *p);
page_area *merge_free_areas(page_area *before, page_area *after);
