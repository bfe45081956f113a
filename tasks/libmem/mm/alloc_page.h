// The physical page allocator: runs of contiguous 4096-byte pages from the
// one range the pager owns, first fit from the top of the lowest free area
// that is large enough. Its records live in memory caches built in pages of
// that same range, each cache serving 167 of them, and an index kept in the
// range's first pages finds areas by frame, so no operation walks them all.
#pragma once

#include <memcache/memcache.h>
#include <mm/frame_bits.h>
#include <q7/arch/arm/types.h>
#include <q7/lib/list.h>
#include <stddef.h>

// One run of pages, free or in use.
struct page_area {
	list_head list;	  // 0x00: link in allocator.page_area_list
	u32 used;	  // 0x08: 0 free, 1 in use
	u32 pfn;	  // 0x0c: first page frame
	u32 numpages;	  // 0x10
	mem_cache *cache; // 0x14: the cache whose slot holds this record
};
static_assert(sizeof(page_area) == 24);
static_assert(offsetof(page_area, cache) == 0x14);

// What the allocator would otherwise find by walking its areas, kept in
// pages it takes from the start of its own range: for every frame of the
// range, whether an area starts there (free or in use) and which, and
// whether the page holds the allocator's own records. The bitmaps come
// first and are mapped at once; the pages of the area table after them are
// mapped one by one, when an area first starts in the frames a page covers.
struct page_index {
	u32 base;	       // frame of the range's first page
	u32 frames;	       // frames of the range
	page_area **area_at;   // [f - base]: the area starting at frame f, where a start bit is set
	u8 *pages;	       // the index's first page
	u32 *mapped;	       // a bit per page of the index: mapped
	frame_bits free_start; // a free area starts at the frame
	int lowest_free = -1;  // the lowest free start, or -1: what one page takes
	u32 *used_start;       // an area in use starts at the frame
	u32 *records;	       // the area starting at the frame holds records: a record
			       // cache, the spare, this index
};

// What the allocator keeps of each record cache in the last bytes of its
// page, past the slots (those of 24-byte records end 32 bytes short of it).
struct record_tail {
	mem_cache *next_pinned; // 0x00: the next pinned cache, while this one is
	u32 flags;		// 0x04: RECORD_*
	u32 areas_in_use;	// 0x08: its records that describe areas in use
};
static_assert(sizeof(record_tail) == 12);
static_assert(sizeof(mem_cache) + 6 * sizeof(u32) + 167 * sizeof(page_area) <=
	      PAGE_SIZE - sizeof(record_tail));

// A record cache's flags: on dcache_list; holding records of free areas
// only, which no other cache had room for yet.
#define RECORD_DATA_CACHE 1u
#define RECORD_PINNED	  2u

static inline record_tail *tail_of(mem_cache *cache)
{
	return (record_tail *)((u8 *)cache + PAGE_SIZE) - 1;
}

struct page_allocator {
	list_head page_area_list; // every area, ascending pfn
	list_head dcache_list;	  // caches of the records alloc_page works with, those
				  // with a free slot ahead of full ones
	list_head ccache_list;	  // caches of the records of data-cache pages
	mem_cache *spare;	  // a record cache in reserve, on no list
	page_index index;
	u32 free_pages;	   // pages of all free areas
	mem_cache *pinned; // the first pinned cache (RECORD_PINNED), or none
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
// Gives back a whole area by its first page: 0, or -1, with nothing
// changed, when no area in use starts at paddr or the page holds the
// allocator's own records (index, record caches, the spare).
int free_page(void *paddr);

mem_cache *new_allocator_startup_cache(unsigned long *start);
page_area *get_free_page_area(int quantity, page_allocator *p, list_head *cache_list);
page_area *new_page_area(page_allocator *p, list_head *ccache);
mem_cache *new_dcache(page_allocator *p);
void *alloc_page_using_cache(page_allocator *p, list_head *c);
int find_and_free_page_area(void *addr, page_allocator *p);
page_area *merge_free_areas(page_area *before, page_area *after);
