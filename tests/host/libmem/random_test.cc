// Model-based random runs of the page allocator and the heap: thousands of
// seeded allocations and frees, the placement of every block predicted from
// the areas before the call, every block filled with a pattern that is
// checked when it is freed, and the structure validated after every step.
//
// Q7_FUZZ_COUNT sets the steps per seed (default 4000);
// Q7_FUZZ_SEED runs that one seed instead of the default three.
#include "fixture.h"

#include <kmalloc/kmalloc.h>
#include <mm/alloc_page.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

using namespace libmem_test;

namespace {

int iterations()
{
	const char *e = getenv("Q7_FUZZ_COUNT");
	return e ? atoi(e) : 4000;
}

std::vector<u32> seeds()
{
	const char *e = getenv("Q7_FUZZ_SEED");
	if (e)
		return {(u32)strtoul(e, nullptr, 0)};
	return {1, 2, 3};
}

// Alternates between filling (mostly allocations) until requests fail and
// draining (mostly frees) until little is held, so every run sweeps from
// empty to full and back several times.
struct phases {
	bool filling = true;
	int failures = 0;
	bool want_alloc(std::mt19937 &rng, size_t held)
	{
		if (filling && failures >= 3)
			filling = false;
		if (!filling && held <= 4) {
			filling = true;
			failures = 0;
		}
		return rng() % 100 < (filling ? 85u : 15u);
	}
};

struct pattern {
	u8 byte;
	u32 tag;	// written at the start of each page (pages) or block (heap)
};

pattern next_pattern(u32 &counter, u32 where)
{
	counter++;
	return {(u8)(counter % 251 + 1), where ^ (counter << 8)};
}

// Fills [p, p + n) with the pattern, its tag in the first word when it fits.
void paint(u8 *p, u32 n, const pattern &pat)
{
	memset(p, pat.byte, n);
	if (n >= 4)
		memcpy(p, &pat.tag, 4);
}

bool intact(const u8 *p, u32 n, const pattern &pat)
{
	if (n >= 4 && memcmp(p, &pat.tag, 4) != 0)
		return false;
	for (u32 i = n >= 4 ? 4 : 0; i < n; i++)
		if (p[i] != pat.byte)
			return false;
	return true;
}

template <class M> typename M::iterator pick(M &m, std::mt19937 &rng)
{
	auto it = m.begin();
	std::advance(it, rng() % m.size());
	return it;
}

// Where first fit from the top puts q pages, from the areas before the call.
u32 predict_pages(const std::vector<validate::area_view> &areas, u32 q)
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

int random_pages(std::mt19937 &rng)
{
	u32 r = rng() % 100;
	if (r < 55)
		return 1;
	if (r < 80)
		return 2 + rng() % 3;
	if (r < 95)
		return 5 + rng() % 12;
	return 17 + rng() % 184;
}

struct random_run : twin_test {};

} // namespace

TEST_F(random_run, page_allocator_against_a_model)
{
	const u32 pages = 4096, end = end_of(pages);
	for (u32 seed : seeds()) {
		SCOPED_TRACE(testing::Message() << "seed " << seed);
		sim::reset();
		init_page_allocator(S, end);
		std::mt19937 rng(seed);
		phases phase;
		std::map<u32, u32> blocks;
		std::map<u32, pattern> patterns;
		std::vector<u32> freed;
		u32 counter = 0, max_used = 0, spares = 0, allocs = 0, refusals = 0, frees = 0, bogus = 0;
		size_t max_blocks = 0;
		mem_cache *spare = allocator.spare;

		for (int step = 0; step < iterations(); step++) {
			SCOPED_TRACE(testing::Message() << "step " << step);
			u32 r = rng() % 100;
			if (r < 3) {
				// Not a request at all.
				auto before = validate::page_areas();
				ASSERT_EQ(alloc_page(-(int)(rng() % 3)), nullptr);
				ASSERT_EQ(validate::page_areas(), before);
				bogus++;
			} else if (r < 8) {
				// A free of something that is not a block in use.
				u32 addr;
				if (!blocks.empty() && rng() % 2) {
					auto b = pick(blocks, rng);
					addr = b->first + (b->second > 1 ? PAGE * (1 + rng() % (b->second - 1)) : 1);
				} else if (!freed.empty() && rng() % 2) {
					addr = freed[rng() % freed.size()];
				} else {
					addr = S + PAGE * (rng() % (pages + 8));
				}
				auto before = validate::page_areas();
				bool starts_area = false;
				for (auto &a : before)
					starts_area |= a.used && a.pfn << 12 == addr;
				if (starts_area)
					continue;	// a held block or one of the allocator's pages
				ASSERT_EQ(free_page((void *)(uintptr_t)addr), -1) << std::hex << addr;
				ASSERT_EQ(validate::page_areas(), before);
				bogus++;
			} else if (blocks.empty() || phase.want_alloc(rng, blocks.size())) {
				u32 q = random_pages(rng);
				u32 expect = predict_pages(validate::page_areas(), q);
				u32 got = (u32)(uintptr_t)alloc_page(q);
				ASSERT_EQ(got, expect) << q << " pages";
				if (!got) {
					phase.failures++;
					refusals++;
				} else {
					pattern pat = next_pattern(counter, got);
					for (u32 i = 0; i < q; i++)
						paint(sim::phys(got + i * PAGE), PAGE, pat);
					blocks[got] = q;
					patterns[got] = pat;
					allocs++;
				}
			} else {
				auto b = pick(blocks, rng);
				u32 addr = b->first;
				for (u32 i = 0; i < b->second; i++)
					ASSERT_TRUE(intact(sim::phys(addr + i * PAGE), PAGE, patterns[addr]))
						<< "block 0x" << std::hex << addr << " page " << i << " overwritten";
				ASSERT_EQ(free_page((void *)(uintptr_t)addr), 0);
				blocks.erase(b);
				patterns.erase(addr);
				freed.push_back(addr);
				frees++;
			}
			ASSERT_EQ(validate::page_allocator(S, end, &blocks), "");

			u32 used = 0;
			for (auto &b : blocks)
				used += b.second;
			max_used = std::max(max_used, used);
			max_blocks = std::max(max_blocks, blocks.size());
			if (allocator.spare != spare) {
				spare = allocator.spare;
				spares++;
			}
		}
		std::printf("[ pages seed %u ] %d steps: %u allocations, %u refused, %u frees, %u bogus; "
			    "at most %zu blocks, %u of %u pages held (%u%%); spare replaced %u times, "
			    "%zu cache pages given back\n",
			    seed, iterations(), allocs, refusals, frees, bogus, max_blocks, max_used,
			    pages - 3, max_used * 100 / (pages - 3), spares,
			    sim::calls_named("unmap").size());

		// Everything back: one free area, and only the allocator's own pages.
		while (!blocks.empty()) {
			ASSERT_EQ(free_page((void *)(uintptr_t)blocks.begin()->first), 0);
			blocks.erase(blocks.begin());
		}
		ASSERT_EQ(validate::page_allocator(S, end, &blocks), "");
	}
}

TEST_F(random_run, heap_against_a_model)
{
	const u32 pages = 512, end = end_of(pages), H = sizeof(km_area);
	for (u32 seed : seeds()) {
		SCOPED_TRACE(testing::Message() << "seed " << seed);
		sim::reset();
		init_page_allocator(S, end);
		kmalloc_init();
		std::mt19937 rng(seed);
		phases phase;
		std::map<u32, u32> blocks;	// address -> size asked
		std::map<u32, pattern> patterns;
		std::vector<u32> freed;
		u32 counter = 0, allocs = 0, refusals = 0, frees = 0, bogus = 0, groups_made = 0;
		u64 held = 0, max_held = 0;
		size_t max_blocks = 0, max_groups = 0;

		for (int step = 0; step < iterations(); step++) {
			SCOPED_TRACE(testing::Message() << "step " << step);
			u32 r = rng() % 100;
			if (r < 5) {
				u32 addr = 0;
				if (!blocks.empty() && rng() % 2)
					addr = pick(blocks, rng)->first + 1 + rng() % 8;
				else if (!freed.empty() && rng() % 3)
					addr = freed[rng() % freed.size()];
				if (blocks.count(addr))
					continue;
				auto groups = validate::heap_groups();
				ASSERT_EQ(kfree((void *)(uintptr_t)addr), -1);
				ASSERT_EQ(validate::heap_groups(), groups);
				bogus++;
			} else if (blocks.empty() || phase.want_alloc(rng, blocks.size())) {
				u32 q = rng() % 100;
				int size = q < 40 ? rng() % 65 : q < 70 ? 65 + rng() % 448
					 : q < 90 ? 513 + rng() % 3584 : 4097 + rng() % (2 * 4096);
				// First fit over the areas before the call: cut from the
				// top of the first free area with room, or taken whole.
				u32 expect = 0;
				for (km_area &a : list_entries(&km_area_start, &km_area::list)) {
					if (a.used)
						continue;
					if (a.size >= (u32)size + 3 + H) {
						expect = ((a.vaddr + a.size - (size + 3 + H) + 3) & ~3u) + H;
						break;
					}
					if (a.size >= (u32)size) {
						expect = a.vaddr;
						break;
					}
				}
				auto groups = validate::heap_groups();
				bool zero = rng() % 5 == 0;
				u32 got = (u32)(uintptr_t)(zero ? kzalloc(size) : kmalloc(size));
				if (!got) {
					// No room in any group, and no run for a new one.
					u32 group_pages = ((u32)size + 2 * H + PAGE - 1) / PAGE;
					ASSERT_EQ(expect, 0u);
					ASSERT_EQ(predict_pages(validate::page_areas(), group_pages), 0u);
					ASSERT_EQ(validate::heap_groups(), groups);
					phase.failures++;
					refusals++;
				} else {
					if (expect) {
						ASSERT_EQ(got, expect) << size;
					} else {
						// A new group at the tail, holding the block.
						km_area *g = list_entry(km_area_start.prev, &km_area::list);
						while (!g->pg_alloc_pages)
							g = list_entry(g->list.prev, &km_area::list);
						u32 ga = (u32)(uintptr_t)g;
						ASSERT_EQ(groups.count(validate::to_phys(g)), 0u);
						ASSERT_TRUE(got > ga && got + size <= ga + g->pg_alloc_pages * PAGE);
						groups_made++;
					}
					for (int i = 0; zero && i < size; i++)
						ASSERT_EQ(((u8 *)(uintptr_t)got)[i], 0) << i;
					pattern pat = next_pattern(counter, got);
					paint((u8 *)(uintptr_t)got, size, pat);
					blocks[got] = size;
					patterns[got] = pat;
					held += size;
					allocs++;
				}
			} else {
				auto b = pick(blocks, rng);
				u32 addr = b->first;
				ASSERT_TRUE(intact((u8 *)(uintptr_t)addr, b->second, patterns[addr]))
					<< "block 0x" << std::hex << addr << " overwritten";
				ASSERT_EQ(kfree((void *)(uintptr_t)addr), 0);
				held -= b->second;
				blocks.erase(b);
				patterns.erase(addr);
				freed.push_back(addr);
				frees++;
			}
			ASSERT_EQ(validate::heap(&blocks), "");
			auto groups = validate::heap_groups();
			ASSERT_EQ(validate::page_allocator(S, end, &groups), "");
			max_held = std::max(max_held, held);
			max_blocks = std::max(max_blocks, blocks.size());
			max_groups = std::max(max_groups, groups.size());
		}
		std::printf("[ heap seed %u ] %d steps: %u allocations (%u new groups), %u refused, "
			    "%u frees, %u bogus; at most %zu blocks, %llu bytes held in up to %zu groups "
			    "(%llu%% of %u pages)\n",
			    seed, iterations(), allocs, groups_made, refusals, frees, bogus, max_blocks,
			    (unsigned long long)max_held, max_groups,
			    (unsigned long long)(max_held * 100 / ((pages - 3) * PAGE)), pages);

		// Everything freed: every group, the start-up one too, is gone.
		while (!blocks.empty()) {
			ASSERT_EQ(kfree((void *)(uintptr_t)blocks.begin()->first), 0);
			blocks.erase(blocks.begin());
			ASSERT_EQ(validate::heap(&blocks), "");
		}
		EXPECT_TRUE(list_empty(&km_area_start));
		std::map<u32, u32> none;
		EXPECT_EQ(validate::page_allocator(S, end, &none), "");
	}
}
