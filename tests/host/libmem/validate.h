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

inline u32 to_phys(const void *virt) { return (u32)(uintptr_t)virt - WINDOW; }
inline void *to_virt(u32 phys) { return (void *)(uintptr_t)(phys + WINDOW); }

inline bool links_ok(const list_head *l) { return l->next->prev == l && l->prev->next == l; }

inline int used_slots(const mem_cache *c) { return c->total - c->free; }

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

// The allocator over [start, end). `blocks` (physical address -> pages), when
// given, is every block the caller holds; then every other area in use must
// be one of the allocator's own cache pages.
inline std::string page_allocator(u32 start, u32 end, const std::map<u32, u32> *blocks = nullptr)
{
	std::ostringstream err;
	list_head *head = &allocator.page_area_list;
	mem_cache *startup_d = (mem_cache *)to_virt(start);
	mem_cache *startup_c = (mem_cache *)to_virt(start + PAGE);

	// The caches the allocator knows by list, and their roles.
	std::set<mem_cache *> ccaches, own_pages;
	int nd = 0;
	for (mem_cache &c : list_entries(&allocator.dcache_list, &mem_cache::list)) {
		if (&c != startup_d)
			return "a cache other than the start-up data cache is on dcache_list";
		nd++;
	}
	if (nd != 1)
		return "dcache_list does not hold exactly the start-up data cache";
	for (mem_cache &c : list_entries(&allocator.ccache_list, &mem_cache::list)) {
		if (!links_ok(&c.list))
			return "ccache_list links broken";
		ccaches.insert(&c);
		if (&c != startup_c)
			own_pages.insert(&c);
	}
	if (!ccaches.count(startup_c) || allocator.ccache_list.prev != &startup_c->list)
		return "the start-up cache-page cache is not last on ccache_list";
	if (!allocator.spare || ccaches.count(allocator.spare))
		return "the spare is missing or on ccache_list";
	own_pages.insert(allocator.spare);

	std::map<mem_cache *, int> named;
	std::map<u32, u32> in_use;	// pfn -> pages of every area in use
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
		if (!a.used && prev_free)
			return err.str() + "two free neighbours";
		u32 cp = to_phys(a.cache);
		if (cp & 0xfff || cp < start || cp >= end)
			return err.str() + "its cache is not a page of the range";
		if (slot_of(a.cache, &a) < 0)
			return err.str() + "record is not a slot in use of its cache";
		named[a.cache]++;
		if (a.cache != startup_d && !ccaches.count(a.cache))
			own_pages.insert(a.cache);	// a data cache on no list
		if (a.used) {
			used_pages += a.numpages;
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
		if (c != allocator.spare && !ccaches.count(c) && used_slots(c) != 1)
			return "a data cache off dcache_list serves other than one record";
	}
	for (mem_cache *c : own_pages)
		named[c];
	named[startup_d];
	named[startup_c];
	for (auto &[c, count] : named) {
		bool startup = c == startup_d || c == startup_c;
		if (used_slots(c) != count + (startup ? 1 : 0) || bitmap_count(c) != used_slots(c))
			return "a cache's slots in use differ from the records that name it";
	}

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
