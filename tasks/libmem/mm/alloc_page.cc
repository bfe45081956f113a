// The physical page allocator. Pages handed out are physical and untouched;
// the allocator's own records are reached through the pager's window on
// physical memory (q7_map_helper / q7_unmap_helper).
//
// Every operation finds what it needs through the index (mm/alloc_page.h)
// or a list's first entry: free areas by the free-start bits in address
// order, an area by its first frame, and a data cache with a free slot at
// the head of dcache_list. None walks the areas.
//
// A record cache goes back to the allocator once its last record does. A
// cache whose records all describe free areas would keep its page in use
// for nothing, and that page may be all that parts two free areas (the
// record of the block just above a data cache lives in that cache, so after
// the block is freed the pair holds each other for good). So each cache
// counts its records of areas in use; when that count falls to 0, the
// records left move to another cache and the page goes back.
#include <mm/alloc_page.h>

#include <q7/lib/bug.h>
#include <q7lib/arch/syscalls.h>
#include <string.h>

namespace {

inline page_area *area_of(list_head *node)
{
	return list_entry(node, &page_area::list);
}

inline u32 frame_of(void *virt)
{
	return (u32)(unsigned long)virt_to_phys(virt) >> PAGE_SHIFT;
}

// Index of frame `pfn` in the allocator's tables.
inline u32 slot(const page_index *x, u32 pfn)
{
	return pfn - x->base;
}

// The record cache in the page at index i, through the pager's window.
inline mem_cache *cache_in(const page_index *x, u32 i)
{
	return (mem_cache *)phys_to_virt((void *)((unsigned long)(x->base + i) << PAGE_SHIFT));
}

// Notes that a free area starts at index i.
inline void note_free_start(page_index *x, u32 i)
{
	frame_bits_set(&x->free_start, i);
	if (x->lowest_free < 0 || i < (u32)x->lowest_free)
		x->lowest_free = (int)i;
}

// Notes that no free area starts at index i any more.
inline void clear_free_start(page_index *x, u32 i)
{
	frame_bits_clear(&x->free_start, i);
	if ((int)i == x->lowest_free)
		x->lowest_free = frame_bits_next(&x->free_start, i);
}

// Notes that `area` starts at index i, in the area table, whose page that
// entry lies in is mapped first if it is not yet.
__attribute__((always_inline)) inline void index_area_at(page_index *x, u32 i, page_area *area)
{
	u32 page = (u32)((u8 *)&x->area_at[i] - x->pages) / PAGE_SIZE;
	if (!test_frame_bit(x->mapped, page)) {
		q7_map_helper(virt_to_phys(x->pages + page * PAGE_SIZE), 1);
		set_frame_bit(x->mapped, page);
	}
	x->area_at[i] = area;
}

// Notes where `area`, listed, starts, and whether it is free.
void index_start(page_index *x, page_area *area)
{
	u32 i = slot(x, area->pfn);
	index_area_at(x, i, area);
	if (area->used)
		set_frame_bit(x->used_start, i);
	else
		note_free_start(x, i);
}

// index_start of an area in use, inline for the blocks alloc_page cuts.
__attribute__((always_inline)) inline void index_used_start(page_index *x, page_area *area)
{
	u32 i = slot(x, area->pfn);
	index_area_at(x, i, area);
	set_frame_bit(x->used_start, i);
}

inline u32 &areas_in_use(mem_cache *cache)
{
	return tail_of(cache)->areas_in_use;
}

inline bool is_startup_cache(page_allocator *p, mem_cache *cache)
{
	return slot(&p->index, frame_of(cache)) < 2;
}

inline bool is_data_cache(mem_cache *cache)
{
	return tail_of(cache)->flags & RECORD_DATA_CACHE;
}

// Puts a cache on the pinned list, once.
void pin(page_allocator *p, mem_cache *cache)
{
	record_tail *t = tail_of(cache);
	if (t->flags & RECORD_PINNED)
		return;
	t->flags |= RECORD_PINNED;
	t->next_pinned = p->pinned;
	p->pinned = cache;
}

// Takes a cache off the pinned list; that list is short (a cache is pinned
// only while every other cache is full), so the walk is too.
void unpin_mark(page_allocator *p, mem_cache *cache)
{
	record_tail *t = tail_of(cache);
	if (!(t->flags & RECORD_PINNED))
		return;
	t->flags &= ~RECORD_PINNED;
	mem_cache **link = &p->pinned;
	while (*link != cache)
		link = &tail_of(*link)->next_pinned;
	*link = t->next_pinned;
}

// The area whose record `area` is has come into use: a pinned cache that
// holds it is pinned no more.
inline void count_in_use(page_allocator *p, page_area *area)
{
	if (!areas_in_use(area->cache)++)
		unpin_mark(p, area->cache);
}

// Makes a mapped page a cache of page_area records and marks it as one.
mem_cache *new_record_cache(page_allocator *p, void *page)
{
	set_frame_bit(p->index.records, slot(&p->index, frame_of(page)));
	mem_cache *cache = mem_cache_init(page, PAGE_SIZE, sizeof(page_area), 0);
	*tail_of(cache) = {};
	return cache;
}

// A slot of `cache` as a record that knows its cache, or none when full.
page_area *take_record(mem_cache *cache)
{
	page_area *area = (page_area *)mem_cache_alloc(cache);
	if (area)
		area->cache = cache;
	return area;
}

// The free area that holds page frame `pfn`, which lies in one: the last
// free area starting at or below it.
page_area *free_area_holding(page_allocator *p, u32 pfn)
{
	int i = frame_bits_prev(&p->index.free_start, slot(&p->index, pfn));
	if (i < 0)
		BUG();
	return p->index.area_at[i];
}

// Where the index's tables lie from its first byte: the bitmaps, then the
// area table.
struct index_layout {
	u32 used_start, records, free_start, mapped, area_at, total;
};

index_layout index_layout_of(u32 frames)
{
	index_layout l;
	u32 map = 4 * bitmap_words(frames), levels = 4 * frame_bits_words(frames);
	u32 table = frames * (u32)sizeof(page_area *);
	l.used_start = 0;
	l.records = l.used_start + map;
	l.free_start = l.records + map;
	l.mapped = l.free_start + levels;
	// A bit for each page of the whole index, with room for this map's own
	// words and the last page's rounding.
	l.area_at = l.mapped + 4 * bitmap_words((l.mapped + table) / PAGE_SIZE + 2);
	l.total = l.area_at + table;
	return l;
}

// Pages of the index's bitmaps, which init_page_allocator maps at once.
u32 bitmap_pages(const index_layout &l)
{
	return (l.area_at + PAGE_SIZE - 1) / PAGE_SIZE;
}

// Builds the index over `frames` frames from `base` in the pages at *start,
// its bitmaps mapped already, advances *start past them, and lists them as
// an area in use that holds records: never handed out, never given back.
void new_index(page_allocator *p, mem_cache *dcache, unsigned long *start, u32 base, u32 frames,
	       const index_layout &l)
{
	u32 pages = (l.total + PAGE_SIZE - 1) / PAGE_SIZE;
	u8 *at = (u8 *)phys_to_virt((void *)*start);
	page_index *x = &p->index;

	// The area table is read only where a start bit is set, so it needs no
	// clearing; the bitmaps do.
	memset(at, 0, l.area_at);
	x->base = base;
	x->frames = frames;
	x->lowest_free = -1;
	x->pages = at;
	x->area_at = (page_area **)(at + l.area_at);
	x->mapped = (u32 *)(at + l.mapped);
	for (u32 i = 0; i < bitmap_pages(l); i++)
		set_frame_bit(x->mapped, i);
	x->used_start = (u32 *)(at + l.used_start);
	x->records = (u32 *)(at + l.records);
	frame_bits_init(&x->free_start, frames, (u32 *)(at + l.free_start));

	page_area *area = take_record(dcache);
	area->pfn = *start >> PAGE_SHIFT;
	area->numpages = pages;
	area->used = 1;
	areas_in_use(dcache)++;
	list_add_tail(&area->list, &p->page_area_list);
	index_start(x, area);
	set_frame_bit(x->records, slot(x, area->pfn));
	*start += pages * PAGE_SIZE;
}

// A record cache gave a record and may now be full: full data caches go
// behind the others, so the first cache on dcache_list always tells.
void note_taken(page_allocator *p, mem_cache *cache)
{
	if (mem_cache_total_empty(cache) || !is_data_cache(cache))
		return;
	list_del(&cache->list);
	list_add_tail(&cache->list, &p->dcache_list);
}

// A record cache took a record back: a full data cache with a slot free
// again goes back to the head.
void note_freed(page_allocator *p, mem_cache *cache)
{
	if (mem_cache_total_empty(cache) != 1 || !is_data_cache(cache))
		return;
	list_del(&cache->list);
	list_add(&cache->list, &p->dcache_list);
}

// Gives back the page of a record cache that holds no record: free_page's
// result, which only a broken list makes negative.
int give_back_cache(page_allocator *p, mem_cache *cache)
{
	list_del(&cache->list);
	clear_frame_bit(p->index.records, slot(&p->index, frame_of(cache)));
	unpin_mark(p, cache);
	return free_page(q7_unmap_helper(cache, 1));
}

// Where a record leaving `from` can go: a start-up cache, which never goes
// back, or else the data cache at the head of the list.
mem_cache *new_home(page_allocator *p, mem_cache *from)
{
	mem_cache *candidates[] = {
		cache_in(&p->index, 0),
		cache_in(&p->index, 1),
		list_entry(p->dcache_list.next, &mem_cache::list),
		list_entry(p->dcache_list.next->next, &mem_cache::list),
	};
	for (mem_cache *c : candidates)
		if (c != from && &c->list != &p->dcache_list && mem_cache_total_empty(c))
			return c;
	return 0;
}

// Moves the record of free area `from` into a slot of cache `to`.
void move_record(page_allocator *p, page_area *from, mem_cache *to)
{
	page_area *area = take_record(to);
	note_taken(p, to);
	area->list = from->list;
	area->list.prev->next = &area->list;
	area->list.next->prev = &area->list;
	area->used = from->used;
	area->pfn = from->pfn;
	area->numpages = from->numpages;
	p->index.area_at[slot(&p->index, area->pfn)] = area;
	mem_cache *old = from->cache;
	mem_cache_free_sized<sizeof(page_area)>(old, from);
	note_freed(p, old);
}

// Empties a cache that holds records of free areas only and gives its page
// back; when no other cache has room for them all, the cache stays, pinned,
// until one has or until it serves an area in use again.
void unpin(page_allocator *p, mem_cache *cache)
{
	if (areas_in_use(cache))
		return;
	for (int w = 0; w * 32 < cache->total; w++) {
		while (u32 bits = cache->bitmap[w]) {
			mem_cache *to = new_home(p, cache);
			if (!to) {
				pin(p, cache);
				return;
			}
			u32 i = (u32)w * 32 + (u32)__builtin_ctz(bits);
			move_record(p, (page_area *)(cache->start + i * cache->struct_size), to);
		}
	}
	if (give_back_cache(p, cache) < 0)
		BUG();
}

} // namespace

// Lists point to themselves from the start, so a request before
// init_page_allocator finds nothing instead of following null links; the
// index is empty, so every lookup in it misses.
constinit page_allocator allocator = {
	{&allocator.page_area_list, &allocator.page_area_list},
	{&allocator.dcache_list, &allocator.dcache_list},
	{&allocator.ccache_list, &allocator.ccache_list},
	0,
	{},
	0,
	0,
};

u32 page_index_pages(u32 pages)
{
	return (index_layout_of(pages).total + PAGE_SIZE - 1) / PAGE_SIZE;
}

u32 page_allocator_own_pages(u32 pages)
{
	return 2 + page_index_pages(pages) + 1;
}

// Makes the page at *start, mapped already, a record cache whose first slot
// describes that page. The record stays off page_area_list, so the page is
// never handed out.
mem_cache *new_allocator_startup_cache(unsigned long *start)
{
	mem_cache *cache = mem_cache_init(phys_to_virt((void *)*start), PAGE_SIZE, sizeof(page_area), 0);
	page_area *area = take_record(cache);
	INIT_LIST_HEAD(&area->list);
	area->pfn = *start >> PAGE_SHIFT;
	area->numpages = 1;
	area->used = 1;
	*tail_of(cache) = {0, 0, 1};
	*start += PAGE_SIZE;
	return cache;
}

void init_page_allocator(unsigned long start, unsigned long end)
{
	page_allocator *p = &allocator;

	INIT_LIST_HEAD(&p->dcache_list);
	INIT_LIST_HEAD(&p->ccache_list);
	INIT_LIST_HEAD(&p->page_area_list);
	p->free_pages = 0;
	p->pinned = 0;

	// The start-up caches, the index and the spare need at least four pages
	// of the range (the index of a range that small is one page); with fewer
	// the allocator cannot even hold its own records, so stop at the cause
	// rather than leave an allocator that fails later. The pager checks its
	// range before it calls.
	if (end < start || end - start < ALLOCATOR_MIN_PAGES * PAGE_SIZE)
		BUG();
	u32 base = start >> PAGE_SHIFT, frames = (end >> PAGE_SHIFT) - base;
	index_layout l = index_layout_of(frames);

	// The start-up caches and the index's bitmaps lie one after another
	// from the range's start: one mapping for all.
	q7_map_helper((void *)start, 2 + bitmap_pages(l));
	mem_cache *dcache = new_allocator_startup_cache(&start);
	list_add(&dcache->list, &p->dcache_list);
	mem_cache *ccache = new_allocator_startup_cache(&start);
	list_add(&ccache->list, &p->ccache_list);

	new_index(p, dcache, &start, base, frames, l);
	set_frame_bit(p->index.records, slot(&p->index, frame_of(dcache)));
	set_frame_bit(p->index.records, slot(&p->index, frame_of(ccache)));
	tail_of(dcache)->flags = RECORD_DATA_CACHE;

	page_area *area = take_record(dcache);
	area->pfn = start >> PAGE_SHIFT;
	area->numpages = (end >> PAGE_SHIFT) - area->pfn;
	area->used = 0;
	list_add_tail(&area->list, &p->page_area_list);
	index_start(&p->index, area);
	p->free_pages = area->numpages;

	// Cut from the top: the spare is the last page of the range.
	p->spare = new_record_cache(p, q7_map_helper(alloc_page(1), 1));
}

namespace {

// The steps of handing out pages from a free area that fits: the record of a
// new block, and the two ways the area gives its pages. Inlined into both
// the general search and the one-page path, so that each folds its own
// constants (one page, no cache-page list) into them.
#define STEP __attribute__((always_inline)) inline

// A record from the data cache at the head of dcache_list, the one with a
// free slot if any has; none when that one is full too.
STEP page_area *take_from_head(page_allocator *p)
{
	if (list_empty(&p->dcache_list))
		return 0;
	mem_cache *first = list_entry(p->dcache_list.next, &mem_cache::list);
	// take_record, with the slot's take inline.
	page_area *area = (page_area *)mem_cache_alloc_sized<sizeof(page_area)>(first);
	if (area) {
		area->cache = first;
		note_taken(p, first);
	}
	return area;
}

// The record of a free area's new block: new_page_area's, with its common
// case, a slot in the head data cache, inlined.
STEP page_area *record_for_block(page_allocator *p, list_head *cache_list)
{
	if (!cache_list)
		if (page_area *area = take_from_head(p))
			return area;
	return new_page_area(p, cache_list);
}

// The top `want` pages of free area `area`, which has more.
STEP page_area *cut_from_top(page_allocator *p, page_area &area, u32 want, list_head *cache_list)
{
	// Fix the block and its successor before obtaining the record: a nested
	// one-page allocation may cut the page just below the block and list it
	// right after this area.
	area.numpages -= want;
	u32 pfn = area.pfn + area.numpages;
	list_head *next = area.list.next;

	page_area *block = record_for_block(p, cache_list);
	if (!block) {
		area.numpages += want;
		return 0;
	}
	block->pfn = pfn;
	block->numpages = want;
	block->used = 1;
	count_in_use(p, block);
	list_add_tail(&block->list, next);
	index_used_start(&p->index, block);
	p->free_pages -= want;
	return block;
}

// Free area `area`, starting at index i, taken whole.
STEP page_area *take_whole(page_allocator *p, page_area &area, u32 i)
{
	page_index *x = &p->index;
	clear_free_start(x, i);
	set_frame_bit(x->used_start, i);
	area.used = 1;
	count_in_use(p, &area);
	p->free_pages -= area.numpages;
	return &area;
}

// One page: every free area holds it, so the lowest one gives its top page,
// where the general search would put it too, without the search.
page_area *get_one_free_page(page_allocator *p)
{
	int i = p->index.lowest_free;
	if (i < 0)
		return 0;
	page_area &area = *p->index.area_at[i];
	if (area.numpages == 1)
		return take_whole(p, area, (u32)i);
	return cut_from_top(p, area, 1, nullptr);
}

#undef STEP

} // namespace

page_area *get_free_page_area(int quantity, page_allocator *p, list_head *cache_list)
{
	if (quantity <= 0)
		return 0;
	u32 want = (u32)quantity;
	page_index *x = &p->index;

	// The free areas in address order, straight from one to the next.
	for (int i = x->lowest_free; i >= 0;
	     i = frame_bits_next(&x->free_start, (u32)i + x->area_at[i]->numpages)) {
		page_area &area = *x->area_at[i];
		if (area.numpages > want)
			return cut_from_top(p, area, want, cache_list);
		if (area.numpages == want)
			return take_whole(p, area, (u32)i);
	}
	return 0;
}

void *alloc_page(int quantity)
{
	page_area *area =
		quantity == 1 ? get_one_free_page(&allocator) : get_free_page_area(quantity, &allocator, 0);
	return area ? (void *)((unsigned long)area->pfn << PAGE_SHIFT) : 0;
}

page_area *new_page_area(page_allocator *p, list_head *ccache)
{
	// The cache-page caches are few (one more each time the spare is drawn
	// on), and a record from them is wanted once per data cache: a walk.
	if (ccache) {
		for (mem_cache &cache : list_entries(ccache, &mem_cache::list)) {
			page_area *area = take_record(&cache);
			if (area)
				return area;
		}
		// At the limit of the cache-page caches no record can be had here;
		// the caller, new_dcache, then falls back on the spare, which
		// refills ccache_list and builds a fresh spare, so the allocator
		// keeps growing as long as it has pages.
		return 0;
	}

	if (page_area *area = take_from_head(p))
		return area;
	// Every data cache is full: a new one serves this record and the next
	// ones, at the head of the list.
	mem_cache *dcache = new_dcache(p);
	if (!dcache)
		return 0;
	list_add(&dcache->list, &p->dcache_list);
	tail_of(dcache)->flags = RECORD_DATA_CACHE;
	return take_record(dcache);
}

mem_cache *new_dcache(page_allocator *p)
{
	void *page = alloc_page_using_cache(p, &p->ccache_list);
	if (page)
		return new_record_cache(p, page);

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
	p->spare = new_record_cache(p, second);
	return new_record_cache(p, first);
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
	page_index *x = &p->index;
	unsigned long a = (unsigned long)addr;
	// Below the range the subtraction wraps past the frame count.
	u32 i = (u32)(a >> PAGE_SHIFT) - x->base;

	// A page that holds the allocator's own records (a record cache, the
	// spare, the index) stays in use for as long as they live there: handed
	// out again, its next owner would overwrite them. It was never handed
	// out, so freeing it is refused like any other address that starts no
	// area in use.
	if ((a & PAGE_MASK) || i >= x->frames || !test_frame_bit(x->used_start, i) ||
	    test_frame_bit(x->records, i))
		return -1;
	page_area *area = x->area_at[i];
	if (!area->used)
		return -1;

	clear_frame_bit(x->used_start, i);
	area->used = 0;
	p->free_pages += area->numpages;
	mem_cache *home = area->cache;
	bool emptied = !--areas_in_use(home) && !is_startup_cache(p, home);
	// Its free start is noted only if it stays an area of its own.
	if (area->list.prev != head && !area_of(area->list.prev)->used)
		area = merge_free_areas(area_of(area->list.prev), area);
	else
		note_free_start(x, i);
	if (area->list.next != head && !area_of(area->list.next)->used)
		merge_free_areas(area, area_of(area->list.next));

	// The merges may have given back the record's cache already; one that
	// stays with no area in use left is emptied now, when no operation holds
	// a record any more. A pinned cache is tried again each time.
	if (emptied && test_frame_bit(x->records, slot(x, frame_of(home))))
		unpin(p, home);
	if (p->pinned)
		unpin(p, p->pinned);
	return 0;
}

// Returns the listed area that now holds `before`'s pages: `before` itself,
// unless giving back an emptied cache page merged it away.
page_area *merge_free_areas(page_area *before, page_area *after)
{
	page_allocator *p = &allocator;

	if (before->pfn + before->numpages != after->pfn || before->used || after->used || before == after)
		BUG();

	before->numpages += after->numpages;
	list_del(&after->list);
	// An area being freed is merged before its free start is noted.
	u32 i = slot(&p->index, after->pfn);
	if (test_frame_bit(p->index.free_start.level[0], i))
		clear_free_start(&p->index, i);
	mem_cache *cache = after->cache;
	mem_cache_free_sized<sizeof(page_area)>(cache, after);
	if (!mem_cache_is_empty(cache)) {
		note_freed(p, cache);
		return before;
	}

	// The nested free below may merge the cache's page with `before` and give
	// `before`'s record back too, or move it to another cache, so remember
	// its pages, not the record.
	u32 pfn = before->pfn;
	if (give_back_cache(p, cache) < 0)
		BUG();
	return free_area_holding(p, pfn);
}
