// The models the allocator fuzzers (*_fuzz.cc) run their streams
// against: the fill-and-drain rhythm that takes every run to full and back,
// block patterns, the blocks a run holds, and where first fit must place a
// request.
#pragma once

#include "validate.h"

#include <kmalloc/kmalloc.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <vector>

namespace model {

using rng = std::mt19937_64;

// Fills until the allocator is full, then drains until at most `drained`
// blocks are held, and again: every run sweeps from empty to full and back.
// A run says when it is full, by full() directly or by refused() on each
// refusal once `refusals_to_drain` of them mean full.
struct phases {
	unsigned fill_percent = 80; // allocations among the operations while filling
	size_t drained = 0;
	unsigned refusals_to_drain = 1;

	bool filling = true;
	unsigned fills = 0;    // times the allocator was found full
	unsigned refusals = 0; // in this filling phase

	// Whether the next operation should allocate (mostly, while filling).
	bool want_alloc(rng &r, size_t held)
	{
		if (!filling && held <= drained) {
			filling = true;
			refusals = 0;
		}
		return held == 0 || r() % 100 < (filling ? fill_percent : 100 - fill_percent);
	}
	void full()
	{
		fills++;
		filling = false;
	}
	void refused()
	{
		if (filling && ++refusals >= refusals_to_drain)
			full();
	}
};

// A block's pattern: a tag word at its start, then one byte repeated.
struct pattern {
	u32 tag;
	u8 byte;
};

inline pattern next_pattern(rng &r)
{
	return {(u32)r(), (u8)(1 + r() % 255)};
}

// Fills [p, p + n) with the pattern, as much of the tag as fits first.
inline void paint(u8 *p, size_t n, const pattern &pat)
{
	memset(p, pat.byte, n);
	memcpy(p, &pat.tag, n < 4 ? n : 4);
}

inline bool intact(const u8 *p, size_t n, const pattern &pat)
{
	size_t t = n < 4 ? n : 4;
	if (memcmp(p, &pat.tag, t))
		return false;
	for (size_t i = t; i < n; i++)
		if (p[i] != pat.byte)
			return false;
	return true;
}

// The blocks a run holds: address -> length in units of `unit` bytes (what
// the validators take), each block's pattern, and the last addresses freed.
struct held_blocks {
	u32 unit;
	std::map<u32, u32> len;
	std::map<u32, pattern> patterns;
	std::vector<u32> freed;

	bool overlaps(u32 addr, u32 n) const
	{
		auto it = len.upper_bound(addr);
		if (it != len.end() && it->first < addr + n * unit)
			return true;
		return it != len.begin() && std::prev(it)->first + std::prev(it)->second * unit > addr;
	}
	// A held block chosen at random.
	std::map<u32, u32>::iterator pick(rng &r) { return std::next(len.begin(), r() % len.size()); }
	void add(u32 addr, u32 n, const pattern &pat)
	{
		len[addr] = n;
		patterns[addr] = pat;
	}
	void remove(std::map<u32, u32>::iterator b)
	{
		freed.push_back(b->first);
		if (freed.size() > 64)
			freed.erase(freed.begin());
		patterns.erase(b->first);
		len.erase(b);
	}
};

// Where the page allocator's first fit puts q pages, from the areas before
// the call: cut from the top of the first larger free area, or an equal one
// taken whole; 0 when none has room.
inline u32 predict_pages(const std::vector<validate::area_view> &areas, u32 q)
{
	for (auto &a : areas) {
		if (a.used)
			continue;
		if (a.numpages > q)
			return (a.pfn + a.numpages - q) << 12;
		if (a.numpages == q)
			return a.pfn << 12;
	}
	return 0;
}

// Where kmalloc's first fit over the heap's areas puts `size` bytes: cut
// from the top of the first free area with room for it and a new header, or
// the first free area that holds it taken whole; 0 when it needs a new group.
inline u32 predict_heap(u32 size)
{
	const u32 H = sizeof(km_area);
	for (km_area &a : list_entries(&km_area_start, &km_area::list)) {
		if (a.used)
			continue;
		if (a.size >= size + 3 + H)
			return ((a.vaddr + a.size - (size + 3 + H) + 3) & ~3u) + H;
		if (a.size >= size)
			return a.vaddr;
	}
	return 0;
}

} // namespace model
