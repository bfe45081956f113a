// Operation-stream fuzzing of the page allocator. Each seed manages a range
// of random size and runs a random stream of allocations of random run
// lengths, frees of held blocks and bad frees (inside a block, already
// freed, any page of the range or just outside it, quantities <= 0), filling
// until not even one page is left and draining to nothing, again and again.
// Every page handed out is pattern-filled and checked when its block is
// freed.
//
// Checks: after every operation, cheap ones (the block lies in the range,
// overlaps no held block and is where first fit puts it; a refusal only when
// no free area is large enough; bad calls change no area; the free count is
// the range's capacity less the pages held and the pages of records; each
// time the range is full, the pages of records are no more than one per 166
// areas, rounded up; whenever the run holds nothing, the areas are those of
// start-up again). The full
// structural validator of the libmem tests runs after every operation on
// ranges up to 256 pages, and every 32 operations (and at each fill and
// drain) on the large ranges, which are there to take the allocator through
// many data caches, made, emptied and given back. (The spare's reserve is
// reached only past some 27,700 areas; the libmem tests take it there.)
//
// Seeds 1 to 24; a step is one operation (Q7_FUZZ_COUNT steps per seed,
// Q7_FUZZ_SEED one seed alone; see seeded.h). Longer run, and the
// replay of a seed a failure names:
//   Q7_FUZZ_COUNT=200000 ./libmem_fuzz_test --gtest_filter='alloc_page*'
//   Q7_FUZZ_SEED=<seed> ./libmem_fuzz_test --gtest_filter='alloc_page*'
#include "alloc_fuzz.h"
#include "libmem/validate.h"

#include <mm/alloc_page.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr u32 PAGE = PAGE_SIZE;
constexpr u32 S = 0x100000; // above frame 0, which the twin keeps for the kernel

struct page_fuzz : fuzz::fault_log {
	std::mt19937_64 rng;
	model::phases phase;
	fuzz::fill_level fill;
	unsigned long long bad = 0, full_checks = 0;
	u32 pages, end;
	bool large;
	model::held_blocks blocks{PAGE}; // physical address -> pages
	u32 held_pages = 0;
	std::vector<validate::area_view> startup;
	unsigned long long drained = 0; // times the run held nothing after holding something
	size_t caches_back = 0;		// cache pages the allocator gave back
	unsigned long long allocs = 0, refusals = 0, frees = 0, spares = 0;
	// Single pages served by alloc_page's one-page path, by the way the
	// lowest free area gives them: its top page cut off, or the area whole.
	unsigned long long single_cut = 0, single_whole = 0;
	size_t max_blocks = 0;

	explicit page_fuzz(unsigned long long seed) : rng(seed)
	{
		large = seed % 6 == 5;
		pages = large ? 900 + (u32)(rng() % 3197) : 8 + (u32)(rng() % 249);
		end = S + pages * PAGE;
		where = " (range of " + std::to_string(pages) + " pages)";
	}

	void validate()
	{
		full_checks++;
		std::string v = validate::page_allocator(S, end, &blocks.len);
		check(v.empty(), "validator: " + v);
	}

	u32 capacity() const { return pages - page_allocator_own_pages(pages); }

	// The pages the allocator holds for records beyond its start-up pages:
	// its data caches and cache-page caches but the start-up ones.
	static u32 record_pages()
	{
		u32 n = 0;
		for (list_head *l : {&allocator.dcache_list, &allocator.ccache_list})
			for (mem_cache &c : list_entries(l, &mem_cache::list))
				n += validate::to_phys(&c) >= S + 2 * PAGE;
		return n;
	}

	static u32 listed_areas()
	{
		u32 n = 0;
		for (list_head *a = allocator.page_area_list.next; a != &allocator.page_area_list;
		     a = a->next)
			n++;
		return n;
	}

	u32 largest_free()
	{
		u32 m = 0;
		for (page_area &a : list_entries(&allocator.page_area_list, &page_area::list))
			if (!a.used && a.numpages > m)
				m = a.numpages;
		return m;
	}

	u32 random_quantity()
	{
		// Near full, single pages drive the range to its last page.
		if (phase.filling && rng() % 4 == 0)
			return 1;
		u32 r = rng() % 100;
		return r < 50	? 1
		       : r < 80 ? 2 + rng() % 3
		       : r < 95 ? 5 + rng() % 12
				: 17 + rng() % (pages / 4 + 1);
	}

	void alloc()
	{
		u32 q = random_quantity();
		u32 biggest = largest_free();
		auto areas = validate::page_areas();
		u32 expect = model::predict_pages(areas, q);
		u32 got = (u32)(uintptr_t)alloc_page((int)q);
		if (q == 1 && got) {
			auto lowest =
				std::find_if(areas.begin(), areas.end(), [](auto &a) { return !a.used; });
			(lowest->numpages == 1 ? single_whole : single_cut)++;
		}
		if (!check(got == expect,
			   std::to_string(q) + " pages placed at 0x" + fuzz::hex((u8 *)&got, 4) +
				   " (little-endian), not where first fit from the top puts them"))
			return;
		if (!got) {
			refusals++;
			if (check(biggest < q, "refused " + std::to_string(q) +
						       " pages with a free area of " +
						       std::to_string(biggest)) &&
			    q == 1) {
				phase.full();
				// Full: records cost a page per 166 areas, rounded up.
				u32 areas = listed_areas(), records = record_pages();
				check(records <= areas / 166 + 1, std::to_string(records) +
									  " pages of records for " +
									  std::to_string(areas) + " areas");
			}
			return;
		}
		if (!check(!(got & 0xfff) && got >= S + 2 * PAGE && got + q * PAGE <= end &&
				   !blocks.overlaps(got, q),
			   "block of " + std::to_string(q) + " pages at 0x" + fuzz::hex((u8 *)&got, 4) +
				   " (little-endian) outside the range or over a held block"))
			return;
		model::pattern pat = model::next_pattern(rng);
		for (u32 i = 0; i < q; i++)
			model::paint(sim::phys(got + i * PAGE), PAGE, pat);
		blocks.add(got, q, pat);
		held_pages += q;
		allocs++;
		max_blocks = std::max(max_blocks, blocks.len.size());
	}

	void free_one()
	{
		auto b = blocks.pick(rng);
		u32 addr = b->first;
		for (u32 i = 0; i < b->second; i++)
			if (!check(model::intact(sim::phys(addr + i * PAGE), PAGE, blocks.patterns[addr]),
				   "page " + std::to_string(i) + " of a held block overwritten"))
				return;
		check(free_page((void *)(uintptr_t)addr) == 0, "free of a held block refused");
		held_pages -= b->second;
		blocks.remove(b);
		frees++;
		if (blocks.len.empty()) {
			drained++;
			check(validate::page_areas() == startup &&
				      allocator.free_pages == startup[1].numpages,
			      "everything freed, but the areas are not those of start-up");
		}
	}

	void bad_call()
	{
		auto before = validate::page_areas();
		if (rng() % 4 == 0) {
			int q = -(int)(rng() % 3);
			check(alloc_page(q) == nullptr, "alloc_page(" + std::to_string(q) + ") gave pages");
		} else {
			u32 addr;
			switch (rng() % 4) {
			case 0:
				if (blocks.len.empty())
					return;
				{
					auto b = blocks.pick(rng);
					addr = b->first + (b->second > 1
								   ? PAGE * (1 + rng() % (b->second - 1))
								   : 1 + rng() % (PAGE - 1));
				}
				break;
			case 1:
				if (blocks.freed.empty())
					return;
				addr = blocks.freed[rng() % blocks.freed.size()];
				break;
			case 2:
				// Any page of the range or just past it: free areas, the
				// middle of free areas, the allocator's own pages.
				addr = S + PAGE * (u32)(rng() % (pages + 8));
				break;
			default:
				addr = rng() % 2 ? S - PAGE * (u32)(rng() % 4)
						 : end + PAGE * (u32)(rng() % 4);
				break;
			}
			// Skip what starts an area in use: a block reallocated since, or one
			// of the allocator's own pages.
			for (auto &a : before)
				if (a.used && a.pfn << 12 == addr)
					return;
			check(free_page((void *)(uintptr_t)addr) == -1, "bad free accepted");
		}
		check(validate::page_areas() == before, "a refused call changed the areas");
		bad++;
	}

	void run(unsigned long long ops)
	{
		sim::reset();
		init_page_allocator(S, end);
		startup = validate::page_areas();
		validate();
		mem_cache *spare = allocator.spare;
		for (op = 0; op < ops && fault.empty(); op++) {
			bool was_filling = phase.filling;
			if (rng() % 16 == 0)
				bad_call();
			else if (phase.want_alloc(rng, blocks.len.size()))
				alloc();
			else
				free_one();
			// Every page is free, held by the run, or holds records.
			u32 free = capacity() - held_pages - record_pages();
			if (allocator.free_pages != free)
				check(false, std::to_string(allocator.free_pages) +
						     " pages counted free, not " + std::to_string(free));
			if (fault.empty() && (!large || op % 32 == 0 || was_filling != phase.filling))
				validate();
			fill.note(held_pages, capacity());
			if (allocator.spare != spare) {
				spare = allocator.spare;
				spares++;
			}
		}
		validate();
		caches_back = sim::calls_named(OP_UNMAP).size();
	}
};

TEST(alloc_page_fuzz, random_streams_keep_the_area_list_sound)
{
	fuzz::alloc_run run(17000);
	unsigned long long ops = 0, bad = 0, checks = 0, fills = 0, drains = 0, large_back = 0;
	for (unsigned long long s : run.seeds) {
		page_fuzz f(s);
		f.run(run.ops);
		if (!fuzz::passed(f, s))
			break;
		printf("[ pages seed %llu ] %llu operations over %u pages: %llu allocations, %llu refused "
		       "(%u times full), %llu frees, %llu bad; at most %zu blocks, %llu%% of %u pages held; "
		       "spare replaced %llu times, %zu cache pages given back; single pages %llu cut, %llu "
		       "whole\n",
		       s, f.op, f.pages, f.allocs, f.refusals, f.phase.fills, f.frees, f.bad, f.max_blocks,
		       f.fill.max_percent, f.capacity(), f.spares, f.caches_back, f.single_cut,
		       f.single_whole);
		// Full: a single page refused. Half: half the range held by blocks.
		EXPECT_GT(f.phase.fills, 0u) << "seed " << s << " never filled the range";
		EXPECT_GE(f.fill.max_percent, 50u) << "seed " << s;
		EXPECT_GT(f.drained, 0u) << "seed " << s << " never freed everything";
		// The one-page path placed pages both ways, each checked above.
		EXPECT_GT(f.single_cut, 0u) << "seed " << s;
		EXPECT_GT(f.single_whole, 0u) << "seed " << s;
		ops += f.op;
		bad += f.bad;
		checks += f.full_checks;
		fills += f.phase.fills;
		drains += f.drained;
		large_back += f.large ? f.caches_back : 0;
	}
	// Every sixth seed has a large range, meant to go through data caches.
	if (run.seeds.size() >= 6 && run.ops >= 10000) {
		EXPECT_GT(large_back, 0u) << "no large run gave a cache page back";
	}
	printf("alloc_page: %llu operations over %llu seeds (%llu bad calls), %llu full validations; "
	       "%llu fills to the last page, %llu drains to nothing; "
	       "%llu cache pages given back in the large runs\n",
	       ops, (unsigned long long)run.seeds.size(), bad, checks, fills, drains, large_back);
}

} // namespace
