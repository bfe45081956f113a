// Structural checks of the page allocator and the kmalloc heap, run after
// every operation by the random tests (and reusable by a fuzzer). Each
// returns "" when the structure is sound, else the first fault found.
#pragma once

#include <kmalloc/kmalloc.h>
#include <mm/alloc_page.h>

#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace validate {

constexpr u32 WINDOW = PAGER_WINDOW;
constexpr u32 PAGE = PAGE_SIZE;

inline u32 to_phys(const void *virt)
{
	return (u32)(uintptr_t)virt - WINDOW;
}
inline void *to_virt(u32 phys)
{
	return (void *)(uintptr_t)(phys + WINDOW);
}

inline bool links_ok(const list_head *l)
{
	return l->next->prev == l && l->prev->next == l;
}

inline int used_slots(const mem_cache *c)
{
	return c->total - c->free;
}

inline int bitmap_count(const mem_cache *c)
{
	int n = 0;
	for (int i = 0; i < c->total; i++)
		n += (c->bitmap[i / 32] >> (i % 32)) & 1;
	return n;
}

// The slot index of `rec` in `c`, or -1 when it is not the start of a slot
// in use there.
inline int slot_of(const mem_cache *c, const void *rec)
{
	u32 a = (u32)(uintptr_t)rec;
	if (a < c->start || a >= c->end || (a - c->start) % c->struct_size)
		return -1;
	u32 i = (a - c->start) / c->struct_size;
	if ((int)i >= c->total || !((c->bitmap[i / 32] >> (i % 32)) & 1))
		return -1;
	return (int)i;
}

// One area of the page allocator, as a plain value (for snapshots).
struct area_view {
	u32 pfn, numpages, used;
	bool operator==(const area_view &o) const
	{
		return pfn == o.pfn && numpages == o.numpages && used == o.used;
	}
};

inline std::vector<area_view> page_areas()
{
	std::vector<area_view> v;
	for (page_area &a : list_entries(&allocator.page_area_list, &page_area::list))
		v.push_back({a.pfn, a.numpages, a.used});
	return v;
}

// Summary levels that match the words below them.
inline std::string levels_sound(const frame_bits &b, u32 frames)
{
	if (b.bits[0] != frames || b.bits[b.levels - 1] > 32)
		return "levels that do not span the range";
	for (u32 k = 0; k + 1 < b.levels; k++) {
		if (b.bits[k + 1] != bitmap_words(b.bits[k]))
			return "a level of the wrong size";
		for (u32 w = 0; w < b.bits[k + 1]; w++)
			if (test_frame_bit(b.level[k + 1], w) != (b.level[k][w] != 0))
				return "a summary bit that disagrees with its word";
	}
	return "";
}

// The index over the range: each listed area's start noted with its record
// and its state, no other start, summary levels that match their words, the
// pages holding records marked and nothing else, the lowest free start, and
// the running count of free pages.
inline std::string index_sound(const std::set<mem_cache *> &record_pages)
{
	const page_index &x = allocator.index;
	// What each frame's bits must say, by frame: in use, free, records, data.
	enum { USED = 1, FREE = 2, RECORDS = 4 };
	std::vector<u8> want(x.frames);
	u32 free_pages = 0;
	for (page_area &a : list_entries(&allocator.page_area_list, &page_area::list)) {
		u32 i = a.pfn - x.base;
		if (i >= x.frames || x.area_at[i] != &a)
			return "an area's first frame does not name its record";
		want[i] |= a.used ? USED : FREE;
		if (!a.used)
			free_pages += a.numpages;
	}
	for (mem_cache *c : record_pages)
		want[(to_phys(c) >> 12) - x.base] |= RECORDS;
	page_area *first = list_entry(allocator.page_area_list.next, &page_area::list);
	want[first->pfn - x.base] |= RECORDS; // the index

	const char *what[] = {"in-use start", "free start", "records"};
	for (u32 i = 0; i < x.frames; i++) {
		const bool got[] = {test_frame_bit(x.used_start, i), test_frame_bit(x.free_start.level[0], i),
				    test_frame_bit(x.records, i)};
		for (int k = 0; k < 3; k++)
			if (got[k] != (bool)(want[i] & (1 << k)))
				return std::string("the ") + what[k] + " bit of frame " + std::to_string(i) +
				       " is wrong";
	}
	if (std::string e = levels_sound(x.free_start, x.frames); !e.empty())
		return "free starts: " + e;
	for (u32 i = 0; i < x.frames; i++)
		if ((want[i] & (USED | FREE)) &&
		    !test_frame_bit(x.mapped, (u32)((u8 *)&x.area_at[i] - x.pages) / PAGE))
			return "the area table's page for frame " + std::to_string(i) +
			       " is not marked mapped";
	int lowest = -1;
	for (u32 i = 0; i < x.frames && lowest < 0; i++)
		if (want[i] & FREE)
			lowest = (int)i;
	if (x.lowest_free != lowest)
		return "the lowest free start is noted as " + std::to_string(x.lowest_free) + ", not " +
		       std::to_string(lowest);
	if (allocator.free_pages != free_pages)
		return "the free count is " + std::to_string(allocator.free_pages) +
		       ", the free areas hold " + std::to_string(free_pages);
	return "";
}

// The allocator over [start, end). `blocks` (physical address -> pages), when
// given, is every block the caller holds; then every other area in use must
// be one of the allocator's own pages.
inline std::string page_allocator(u32 start, u32 end, const std::map<u32, u32> *blocks = nullptr)
{
	std::ostringstream err;
	list_head *head = &allocator.page_area_list;
	mem_cache *startup_d = (mem_cache *)to_virt(start);
	mem_cache *startup_c = (mem_cache *)to_virt(start + PAGE);
	const u32 index_pages = page_index_pages((end - start) >> 12);

	// The caches the allocator knows by list, and their roles. Data caches
	// with a free slot come before full ones.
	std::set<mem_cache *> dcaches, ccaches, own_pages;
	bool full_seen = false;
	for (mem_cache &c : list_entries(&allocator.dcache_list, &mem_cache::list)) {
		if (!links_ok(&c.list))
			return "dcache_list links broken";
		dcaches.insert(&c);
		if (&c != startup_d)
			own_pages.insert(&c);
		if (c.free && full_seen)
			return "a data cache with a free slot behind a full one";
		full_seen |= !c.free;
	}
	if (!dcaches.count(startup_d))
		return "the start-up data cache is not on dcache_list";
	for (mem_cache &c : list_entries(&allocator.ccache_list, &mem_cache::list)) {
		if (!links_ok(&c.list))
			return "ccache_list links broken";
		ccaches.insert(&c);
		if (&c != startup_c)
			own_pages.insert(&c);
	}
	if (!ccaches.count(startup_c) || allocator.ccache_list.prev != &startup_c->list)
		return "the start-up cache-page cache is not last on ccache_list";
	if (!allocator.spare || ccaches.count(allocator.spare) || dcaches.count(allocator.spare))
		return "the spare is missing or on a list";
	own_pages.insert(allocator.spare);

	std::map<mem_cache *, int> named, named_in_use;
	std::map<u32, u32> in_use; // pfn -> pages of every area in use
	u32 pfn = (start >> 12) + 2, used_pages = 0, free_pages = 0;
	bool prev_free = false;
	int n = 0;
	for (page_area &a : list_entries(head, &page_area::list)) {
		err << "area " << n++ << " (pfn 0x" << std::hex << a.pfn << std::dec << "): ";
		if (!links_ok(&a.list))
			return err.str() + "links broken";
		if (a.pfn != pfn)
			return err.str() + "not contiguous with its predecessor";
		if (a.numpages == 0 || a.used > 1)
			return err.str() + "empty or bad used flag";
		if (n == 1 && (!a.used || a.numpages != index_pages))
			return err.str() + "not the index, in use, of " + std::to_string(index_pages) +
			       " pages";
		if (!a.used && prev_free)
			return err.str() + "two free neighbours";
		u32 cp = to_phys(a.cache);
		if (cp & 0xfff || cp < start || cp >= end)
			return err.str() + "its cache is not a page of the range";
		if (slot_of(a.cache, &a) < 0)
			return err.str() + "record is not a slot in use of its cache";
		if (!dcaches.count(a.cache) && !ccaches.count(a.cache))
			return err.str() + "its cache is on no list";
		named[a.cache]++;
		named_in_use[a.cache] += a.used;
		if (a.used) {
			used_pages += a.numpages;
			if (n > 1)
				in_use[a.pfn] = a.numpages;
		} else {
			free_pages += a.numpages;
		}
		prev_free = !a.used;
		pfn += a.numpages;
		err.str("");
	}
	if (pfn != end >> 12)
		return "the areas do not reach the end of the range";
	if (used_pages + free_pages != ((end - start) >> 12) - 2)
		return "used plus free pages differ from the range";

	for (mem_cache *c : own_pages) {
		if (c == startup_d || c == startup_c)
			return "a start-up cache counted as an allocated page";
		auto it = in_use.find(to_phys(c) >> 12);
		if (it == in_use.end() || it->second != 1)
			return "a cache page is not a one-page area in use";
		if (c != allocator.spare && used_slots(c) == 0)
			return "an empty record cache was kept";
	}
	for (mem_cache *c : own_pages)
		named[c];
	named[startup_d];
	named[startup_c];
	// Each cache counts its records of areas in use in its page's tail; one
	// with records but none of an area in use waits, pinned, for room
	// elsewhere. The tail also says whether the cache is a data cache.
	std::set<mem_cache *> pinned, listed_pinned;
	for (auto &[c, count] : named) {
		bool startup = c == startup_d || c == startup_c;
		if (used_slots(c) != count + (startup ? 1 : 0) || bitmap_count(c) != used_slots(c))
			return "a cache's slots in use differ from the records that name it";
		u32 in_use = named_in_use[c] + (startup ? 1 : 0);
		const record_tail *t = tail_of(c);
		if (t->areas_in_use != in_use)
			return "a cache's count of areas in use is " + std::to_string(t->areas_in_use) +
			       ", it holds " + std::to_string(in_use);
		if (!startup && c != allocator.spare && !in_use)
			pinned.insert(c);
		if (((t->flags & RECORD_PINNED) != 0) != (pinned.count(c) != 0) ||
		    ((t->flags & RECORD_DATA_CACHE) != 0) != (dcaches.count(c) != 0))
			return "a cache's tail misnames it as pinned or as a data cache";
	}
	for (mem_cache *c = allocator.pinned; c; c = tail_of(c)->next_pinned)
		if (!listed_pinned.insert(c).second || listed_pinned.size() > named.size())
			return "the pinned caches' list runs in a circle";
	if (listed_pinned != pinned)
		return "the pinned caches' list is not the pinned caches";
	std::set<mem_cache *> record_pages = own_pages;
	record_pages.insert(startup_d);
	record_pages.insert(startup_c);
	if (std::string e = index_sound(record_pages); !e.empty())
		return "index: " + e;

	if (blocks) {
		size_t own = 0;
		for (auto &[p, pages] : in_use) {
			auto b = blocks->find(p << 12);
			if (b != blocks->end()) {
				if (b->second != pages)
					return "a held block has the wrong size";
			} else if (!own_pages.count((mem_cache *)to_virt(p << 12))) {
				return "an area in use is neither held nor a cache page";
			} else {
				own++;
			}
		}
		if (in_use.size() - own != blocks->size())
			return "a held block is not an area in use";
	}
	return "";
}

// The heap. `blocks` (address -> size asked), when given, is every block the
// caller holds. Every group must also be an area in use of the page allocator.
inline std::string heap(const std::map<u32, u32> *blocks = nullptr)
{
	const u32 H = sizeof(km_area);
	std::map<u32, u32> allocated;
	for (page_area &a : list_entries(&allocator.page_area_list, &page_area::list))
		if (a.used)
			allocated[a.pfn << 12] = a.numpages;

	u32 group_end = 0, cursor = 0;
	bool in_group = false, prev_free = false, group_all_free = false;
	size_t used_count = 0;
	std::set<u32> groups;
	for (km_area &a : list_entries(&km_area_start, &km_area::list)) {
		u32 hdr = (u32)(uintptr_t)&a;
		if (!links_ok(&a.list))
			return "links broken";
		if (a.pg_alloc_pages) {
			if (in_group && cursor != group_end)
				return "a group's areas do not reach its end";
			if (in_group && group_all_free)
				return "a wholly free group was kept";
			if (hdr & 0xfff)
				return "a group does not start on a page";
			auto g = allocated.find(to_phys(&a));
			if (g == allocated.end() || g->second != (u32)a.pg_alloc_pages)
				return "a group is not an area in use of the page allocator";
			if (!groups.insert(hdr).second)
				return "a group listed twice";
			in_group = true;
			group_end = hdr + a.pg_alloc_pages * PAGE;
			group_all_free = true;
			prev_free = false;
		} else if (!in_group || hdr != cursor) {
			return "an area does not follow its predecessor in the group";
		}
		if (hdr & 3 || a.vaddr != hdr + H || a.used < 0 || a.used > 1)
			return "bad header";
		if ((u64)a.vaddr + a.size > group_end)
			return "an area runs past its group";
		if (!a.used && prev_free)
			return "two free neighbours in a group";
		if (a.used) {
			group_all_free = false;
			used_count++;
			if (blocks) {
				auto b = blocks->find(a.vaddr);
				if (b == blocks->end() || a.size < b->second)
					return "a block in use is not held, or smaller than asked";
			}
		}
		prev_free = !a.used;
		cursor = a.vaddr + a.size;
	}
	if (in_group && cursor != group_end)
		return "the last group's areas do not reach its end";
	// Only the start-up group, before its first block, may be wholly free.
	if (in_group && group_all_free && !(groups.size() == 1 && group_end - *groups.begin() == 3 * PAGE))
		return "a wholly free group was kept";
	if (blocks && used_count != blocks->size())
		return "a held block is not an area in use";
	return "";
}

// The physical extent of every heap group: the blocks the heap holds from the
// page allocator.
inline std::map<u32, u32> heap_groups()
{
	std::map<u32, u32> g;
	for (km_area &a : list_entries(&km_area_start, &km_area::list))
		if (a.pg_alloc_pages)
			g[to_phys(&a)] = a.pg_alloc_pages;
	return g;
}

} // namespace validate
