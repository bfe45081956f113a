// Operation-stream fuzzing of the kmalloc heap. Each seed puts the heap over
// a page allocator of random small range and runs a random stream of kmalloc
// and kzalloc of random sizes (0 to three pages), kfree of held blocks, and
// bad kfrees (null, inside a block, already freed, a free area's data),
// filling until not even one byte can be had and draining to nothing, again
// and again. Every block is pattern-filled and checked when freed; kzalloc
// blocks must arrive zeroed.
//
// Checks after every operation: the heap validator of the libmem tests over
// the blocks held, the block in a heap group, over no held block and where
// first fit puts it (when an area has room) or else in a new group at the
// tail; a refusal only when no area has room and the page allocator has no
// run for a new group, and changing no group; a bad kfree changing no group;
// whenever the run holds nothing, every group gone, the start-up one too.
// The page allocator's validator (over the heap's groups) runs every 8
// operations and at each fill and drain.
//
// Seeds 1 to 24; a step is one operation (Q7_FUZZ_COUNT steps per seed,
// Q7_FUZZ_SEED one seed alone; see seeded.h). Longer run, and the
// replay of a seed a failure names:
//   Q7_FUZZ_COUNT=200000 ./libmem_fuzz_test --gtest_filter='kmalloc*'
//   Q7_FUZZ_SEED=<seed> ./libmem_fuzz_test --gtest_filter='kmalloc*'
#include "alloc_fuzz.h"
#include "libmem/validate.h"

#include <kmalloc/kmalloc.h>
#include <mm/alloc_page.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

constexpr u32 PAGE = PAGE_SIZE;
constexpr u32 S = 0x100000;

struct heap_fuzz : fuzz::fault_log {
	std::mt19937_64 rng;
	model::phases phase;
	fuzz::fill_level fill;
	unsigned long long bad = 0, zeroed = 0;
	unsigned long long allocs = 0, new_groups = 0, refusals = 0, frees = 0, drained = 0;
	unsigned long long held = 0, max_held = 0; // bytes
	size_t max_blocks = 0, max_groups = 0;
	u32 pages, end;
	model::held_blocks blocks{1}; // address -> size asked
	int shrink = 0;		      // after a refusal, ask for ever less

	explicit heap_fuzz(unsigned long long seed) : rng(seed)
	{
		pages = 8 + (u32)(rng() % 41);
		end = S + pages * PAGE;
		where = " (range of " + std::to_string(pages) + " pages)";
	}

	void validate_pages()
	{
		auto groups = validate::heap_groups();
		std::string v = validate::page_allocator(S, end, &groups);
		check(v.empty(), "page allocator validator: " + v);
	}

	// The pages in heap groups; notes the most groups seen.
	u32 group_pages()
	{
		auto groups = validate::heap_groups();
		max_groups = std::max(max_groups, groups.size());
		u32 n = 0;
		for (auto &[p, g] : groups)
			n += g;
		return n;
	}

	bool in_a_group(u32 addr, u32 size)
	{
		for (auto &[p, g] : validate::heap_groups()) {
			u32 v = (u32)(uintptr_t)validate::to_virt(p);
			if (addr >= v + sizeof(km_area) && addr + size <= v + g * PAGE)
				return true;
		}
		return false;
	}

	int random_size()
	{
		if (shrink)
			return shrink;
		u32 r = rng() % 100;
		return r < 40	? (int)(rng() % 65)
		       : r < 70 ? 65 + (int)(rng() % 448)
		       : r < 92 ? 513 + (int)(rng() % 3584)
				: 4097 + (int)(rng() % (2 * PAGE));
	}

	void alloc()
	{
		int size = random_size();
		bool zero = rng() % 4 == 0;
		auto groups = validate::heap_groups();
		u32 expect = model::predict_heap(size);
		u32 got = (u32)(uintptr_t)(zero ? kzalloc(size) : kmalloc(size));
		// Where first fit puts it, unless it needs a new group.
		if (!check(!expect || got == expect,
			   "block of " + std::to_string(size) + " bytes not where first fit puts it"))
			return;
		if (!got) {
			refusals++;
			// No room in any group, and no run of pages for a new one.
			const u32 H = sizeof(km_area), group = (u32)(size + 2 * H + PAGE - 1) / PAGE;
			check(!expect && !model::predict_pages(validate::page_areas(), group),
			      "refused " + std::to_string(size) + " bytes with room for them");
			check(validate::heap_groups() == groups, "a refused kmalloc changed the groups");
			// Halve the request until even one byte is refused: then full.
			if (size <= 1) {
				shrink = 0;
				phase.full();
			} else {
				shrink = size / 2;
			}
			return;
		}
		if (!check(!(got & 3) && in_a_group(got, size) && !blocks.overlaps(got, size) &&
				   !blocks.len.count(got),
			   "block of " + std::to_string(size) +
				   " bytes misaligned, outside the groups "
				   "or over a held block"))
			return;
		if (!expect) {
			// A new group at the tail, holding the block.
			km_area *g = list_entry(km_area_start.prev, &km_area::list);
			while (!g->pg_alloc_pages)
				g = list_entry(g->list.prev, &km_area::list);
			u32 ga = (u32)(uintptr_t)g;
			if (!check(!groups.count(validate::to_phys(g)) && got > ga &&
					   got + size <= ga + g->pg_alloc_pages * PAGE,
				   "block of " + std::to_string(size) +
					   " bytes needing a new group not in "
					   "the tail group"))
				return;
			new_groups++;
		}
		if (zero) {
			for (int i = 0; i < size; i++)
				if (!check(((u8 *)(uintptr_t)got)[i] == 0, "kzalloc left a byte set"))
					return;
			zeroed++;
		}
		model::pattern pat = model::next_pattern(rng);
		model::paint((u8 *)(uintptr_t)got, size, pat);
		blocks.add(got, size, pat);
		allocs++;
		held += size;
		max_held = std::max(max_held, held);
		max_blocks = std::max(max_blocks, blocks.len.size());
	}

	void free_one()
	{
		auto b = blocks.pick(rng);
		u32 addr = b->first;
		check(model::intact((u8 *)(uintptr_t)addr, b->second, blocks.patterns[addr]),
		      "a held block of " + std::to_string(b->second) + " bytes overwritten");
		check(kfree((void *)(uintptr_t)addr) == 0, "kfree of a held block refused");
		held -= b->second;
		blocks.remove(b);
		frees++;
		shrink = 0;
		if (blocks.len.empty()) {
			drained++;
			check(list_empty(&km_area_start), "everything freed, but a heap group is left");
		}
	}

	void bad_free()
	{
		u32 addr = 0;
		switch (rng() % 4) {
		case 0: break; // null
		case 1:
			if (blocks.len.empty())
				return;
			addr = blocks.pick(rng)->first + 1 + rng() % 8;
			break;
		case 2:
			if (blocks.freed.empty())
				return;
			addr = blocks.freed[rng() % blocks.freed.size()];
			break;
		default:
			// A free area's data: a block never handed out as it stands.
			for (km_area &a : list_entries(&km_area_start, &km_area::list))
				if (!a.used && rng() % 2)
					addr = a.vaddr;
			if (!addr)
				return;
			break;
		}
		if (blocks.len.count(addr))
			return; // reallocated since
		auto groups = validate::heap_groups();
		check(kfree((void *)(uintptr_t)addr) == -1, "bad kfree accepted");
		check(validate::heap_groups() == groups, "a bad kfree changed the groups");
		bad++;
	}

	void run(unsigned long long ops)
	{
		sim::reset();
		init_page_allocator(S, end);
		kmalloc_init();
		const u32 capacity = pages - 3; // the start-up caches and the spare stay
		for (op = 0; op < ops && fault.empty(); op++) {
			bool was_filling = phase.filling;
			if (rng() % 16 == 0)
				bad_free();
			else if (phase.want_alloc(rng, blocks.len.size()))
				alloc();
			else
				free_one();
			if (!fault.empty())
				break;
			std::string v = validate::heap(&blocks.len);
			check(v.empty(), "heap validator: " + v);
			if (op % 8 == 0 || was_filling != phase.filling || blocks.len.empty())
				validate_pages();
			fill.note(group_pages(), capacity);
		}
		validate_pages();
	}
};

TEST(kmalloc_fuzz, random_streams_keep_the_heap_sound)
{
	fuzz::alloc_run run(17000);
	unsigned long long ops = 0, bad = 0, fills = 0, zeroed = 0;
	for (unsigned long long s : run.seeds) {
		heap_fuzz f(s);
		f.run(run.ops);
		if (!fuzz::passed(f, s))
			break;
		printf("[ heap seed %llu ] %llu operations over %u pages: %llu allocations (%llu new "
		       "groups), "
		       "%llu refused (%u times full), %llu frees, %llu bad; at most %zu blocks, %llu bytes "
		       "held in up to %zu groups (%llu%% of the pages)\n",
		       s, f.op, f.pages, f.allocs, f.new_groups, f.refusals, f.phase.fills, f.frees, f.bad,
		       f.max_blocks, f.max_held, f.max_groups, f.fill.max_percent);
		// Full: one byte refused. Half: half the range's pages in heap groups.
		EXPECT_GT(f.phase.fills, 0u) << "seed " << s << " never filled the heap";
		EXPECT_GE(f.fill.max_percent, 50u) << "seed " << s;
		EXPECT_GT(f.drained, 0u) << "seed " << s << " never freed everything";
		ops += f.op;
		bad += f.bad;
		fills += f.phase.fills;
		zeroed += f.zeroed;
	}
	printf("kmalloc: %llu operations over %llu seeds (%llu bad kfrees, %llu kzalloc blocks "
	       "checked zero), %llu fills until one byte was refused\n",
	       ops, (unsigned long long)run.seeds.size(), bad, zeroed, fills);
}

} // namespace
