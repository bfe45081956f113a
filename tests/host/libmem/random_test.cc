// Model-based random runs of the page allocator and the heap: thousands of
// seeded allocations and frees, the placement of every block predicted from
// the areas before the call, every block filled with a pattern that is
// checked when it is freed, and the structure validated after every step.
//
// Seeds 1 to 3; a step is one allocator call (Q7_FUZZ_COUNT steps per seed,
// default 4000; Q7_FUZZ_SEED one seed alone; see seeded.h).
#include "fixture.h"
#include "model.h"
#include "seeded.h"

#include <kmalloc/kmalloc.h>
#include <mm/alloc_page.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

using namespace libmem_test;
using model::predict_pages;

namespace {

const u64 STEPS = seeded::steps(4000);

// Drains after three refusals while filling, down to a few blocks.
model::phases random_phases()
{
	model::phases p;
	p.fill_percent = 85;
	p.drained = 4;
	p.refusals_to_drain = 3;
	return p;
}

int random_pages(model::rng &rng)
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

// The pages the allocator holds for records beyond its start-up pages: its
// data caches and cache-page caches but the start-up ones.
u32 record_pages()
{
	u32 n = 0;
	for (list_head *l : {&allocator.dcache_list, &allocator.ccache_list})
		for (mem_cache &c : list_entries(l, &mem_cache::list))
			n += validate::to_phys(&c) >= S + 2 * PAGE;
	return n;
}

u32 listed_areas()
{
	u32 n = 0;
	for (list_head *a = allocator.page_area_list.next; a != &allocator.page_area_list; a = a->next)
		n++;
	return n;
}

} // namespace

// Each seed fills the allocator to exhaustion and drains it again, over
// ranges of several sizes. At each exhaustion the pages of records are few
// (one per 167 areas), and when everything is freed the start-up layout is
// back, free count and all.
TEST_F(random_run, page_allocator_against_a_model)
{
	const u32 sizes[] = {64, 1024, 4096};
	for (u64 seed : seeded::seeds(1, 3)) {
		const u32 pages = sizes[seed % std::size(sizes)], end = end_of(pages);
		const u32 capacity = pages - page_allocator_own_pages(pages);
		SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << pages << " pages");
		sim::reset();
		init_page_allocator(S, end);
		const auto startup = validate::page_areas();
		model::rng rng(seed);
		model::phases phase = random_phases();
		model::held_blocks blocks{PAGE};	// physical address -> pages
		u32 max_used = 0, spares = 0, allocs = 0, refusals = 0, frees = 0, bogus = 0, fulls = 0;
		size_t max_blocks = 0;
		mem_cache *spare = allocator.spare;

		for (u64 step = 0; step < STEPS; step++) {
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
				if (!blocks.len.empty() && rng() % 2) {
					auto b = blocks.pick(rng);
					addr = b->first + (b->second > 1 ? PAGE * (1 + rng() % (b->second - 1)) : 1);
				} else if (!blocks.freed.empty() && rng() % 2) {
					addr = blocks.freed[rng() % blocks.freed.size()];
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
			} else if (phase.want_alloc(rng, blocks.len.size())) {
				u32 q = random_pages(rng);
				u32 expect = predict_pages(validate::page_areas(), q);
				u32 got = (u32)(uintptr_t)alloc_page(q);
				ASSERT_EQ(got, expect) << q << " pages";
				if (!got) {
					phase.refused();
					refusals++;
					if (!phase.filling) {
						// Full: records cost a page per 166 areas, rounded up.
						fulls++;
						ASSERT_LE(record_pages(), listed_areas() / 166 + 1) << listed_areas() << " areas";
					}
				} else {
					model::pattern pat = model::next_pattern(rng);
					for (u32 i = 0; i < q; i++)
						model::paint(sim::phys(got + i * PAGE), PAGE, pat);
					blocks.add(got, q, pat);
					allocs++;
				}
			} else {
				auto b = blocks.pick(rng);
				u32 addr = b->first;
				for (u32 i = 0; i < b->second; i++)
					ASSERT_TRUE(model::intact(sim::phys(addr + i * PAGE), PAGE, blocks.patterns[addr]))
						<< "block 0x" << std::hex << addr << " page " << i << " overwritten";
				ASSERT_EQ(free_page((void *)(uintptr_t)addr), 0);
				blocks.remove(b);
				frees++;
			}
			ASSERT_EQ(validate::page_allocator(S, end, &blocks.len), "");

			u32 used = 0;
			for (auto &b : blocks.len)
				used += b.second;
			// Every page is free, held by the run, or holds records.
			ASSERT_EQ(allocator.free_pages, capacity - used - record_pages());
			max_used = std::max(max_used, used);
			max_blocks = std::max(max_blocks, blocks.len.size());
			if (allocator.spare != spare) {
				spare = allocator.spare;
				spares++;
			}
		}
		std::printf("[ pages seed %llu ] %llu steps over %u pages: %u allocations, %u refused (%u "
			    "times full), %u frees, %u bogus; at most %zu blocks, %u of %u pages held "
			    "(%u%%); spare replaced %u times, %zu cache pages given back\n",
			    (unsigned long long)seed, (unsigned long long)STEPS, pages, allocs, refusals,
			    fulls, frees, bogus, max_blocks, max_used, capacity, max_used * 100 / capacity,
			    spares, sim::calls_named("unmap").size());
		EXPECT_GT(fulls, 0u);

		// Everything back: the start-up layout, and only the allocator's own
		// start-up pages.
		while (!blocks.len.empty()) {
			ASSERT_EQ(free_page((void *)(uintptr_t)blocks.len.begin()->first), 0);
			blocks.remove(blocks.len.begin());
		}
		ASSERT_EQ(validate::page_allocator(S, end, &blocks.len), "");
		EXPECT_EQ(validate::page_areas(), startup);
		EXPECT_EQ(allocator.free_pages, capacity);
	}
}

TEST_F(random_run, heap_against_a_model)
{
	const u32 pages = 512, end = end_of(pages), H = sizeof(km_area);
	for (u64 seed : seeded::seeds(1, 3)) {
		SCOPED_TRACE(testing::Message() << "seed " << seed);
		sim::reset();
		init_page_allocator(S, end);
		kmalloc_init();
		model::rng rng(seed);
		model::phases phase = random_phases();
		model::held_blocks blocks{1};	// address -> size asked
		u32 allocs = 0, refusals = 0, frees = 0, bogus = 0, groups_made = 0;
		u64 held = 0, max_held = 0;
		size_t max_blocks = 0, max_groups = 0;

		for (u64 step = 0; step < STEPS; step++) {
			SCOPED_TRACE(testing::Message() << "step " << step);
			u32 r = rng() % 100;
			if (r < 5) {
				u32 addr = 0;
				if (!blocks.len.empty() && rng() % 2)
					addr = blocks.pick(rng)->first + 1 + rng() % 8;
				else if (!blocks.freed.empty() && rng() % 3)
					addr = blocks.freed[rng() % blocks.freed.size()];
				if (blocks.len.count(addr))
					continue;
				auto groups = validate::heap_groups();
				ASSERT_EQ(kfree((void *)(uintptr_t)addr), -1);
				ASSERT_EQ(validate::heap_groups(), groups);
				bogus++;
			} else if (phase.want_alloc(rng, blocks.len.size())) {
				u32 q = rng() % 100;
				int size = q < 40 ? rng() % 65 : q < 70 ? 65 + rng() % 448
					 : q < 90 ? 513 + rng() % 3584 : 4097 + rng() % (2 * 4096);
				u32 expect = model::predict_heap(size);
				auto groups = validate::heap_groups();
				bool zero = rng() % 5 == 0;
				u32 got = (u32)(uintptr_t)(zero ? kzalloc(size) : kmalloc(size));
				if (!got) {
					// No room in any group, and no run for a new one.
					u32 group_pages = ((u32)size + 2 * H + PAGE - 1) / PAGE;
					ASSERT_EQ(expect, 0u);
					ASSERT_EQ(predict_pages(validate::page_areas(), group_pages), 0u);
					ASSERT_EQ(validate::heap_groups(), groups);
					phase.refused();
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
					model::pattern pat = model::next_pattern(rng);
					model::paint((u8 *)(uintptr_t)got, size, pat);
					blocks.add(got, size, pat);
					held += size;
					allocs++;
				}
			} else {
				auto b = blocks.pick(rng);
				u32 addr = b->first;
				ASSERT_TRUE(model::intact((u8 *)(uintptr_t)addr, b->second, blocks.patterns[addr]))
					<< "block 0x" << std::hex << addr << " overwritten";
				ASSERT_EQ(kfree((void *)(uintptr_t)addr), 0);
				held -= b->second;
				blocks.remove(b);
				frees++;
			}
			ASSERT_EQ(validate::heap(&blocks.len), "");
			auto groups = validate::heap_groups();
			ASSERT_EQ(validate::page_allocator(S, end, &groups), "");
			max_held = std::max(max_held, held);
			max_blocks = std::max(max_blocks, blocks.len.size());
			max_groups = std::max(max_groups, groups.size());
		}
		std::printf("[ heap seed %llu ] %llu steps: %u allocations (%u new groups), %u refused, "
			    "%u frees, %u bogus; at most %zu blocks, %llu bytes held in up to %zu groups "
			    "(%llu%% of %u pages)\n",
			    (unsigned long long)seed, (unsigned long long)STEPS, allocs, groups_made, refusals, frees, bogus, max_blocks,
			    (unsigned long long)max_held, max_groups,
			    (unsigned long long)(max_held * 100 / ((pages - 3) * PAGE)), pages);

		// Everything freed: every group, the start-up one too, is gone.
		while (!blocks.len.empty()) {
			ASSERT_EQ(kfree((void *)(uintptr_t)blocks.len.begin()->first), 0);
			blocks.remove(blocks.len.begin());
			ASSERT_EQ(validate::heap(&blocks.len), "");
		}
		EXPECT_TRUE(list_empty(&km_area_start));
		std::map<u32, u32> none;
		EXPECT_EQ(validate::page_allocator(S, end, &none), "");
	}
}
