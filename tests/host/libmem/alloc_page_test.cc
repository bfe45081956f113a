// The page allocator: start-up layout, first fit from the top, merging, the
// record caches it grows (data caches that serve many records, the spare)
// and gives back, and the index that finds areas without a walk.
#include "fixture.h"

#include <mm/alloc_page.h>
#include <q7lib/arch/syscalls.h>

using namespace libmem_test;
using validate::area_view;
using validate::to_virt;
using validate::used_slots;

namespace {

mem_cache *startup_dcache()
{
	return (mem_cache *)to_virt(S);
}
mem_cache *startup_ccache()
{
	return (mem_cache *)to_virt(S + PAGE);
}
u32 pfn(u32 phys)
{
	return phys >> 12;
}
u32 alloc(int pages)
{
	return (u32)(uintptr_t)alloc_page(pages);
}
int release(u32 phys)
{
	return free_page((void *)(uintptr_t)phys);
}

page_area *area_at(u32 phys)
{
	for (page_area &a : list_entries(&allocator.page_area_list, &page_area::list))
		if (a.pfn == pfn(phys))
			return &a;
	return nullptr;
}

bool mapped(u32 phys)
{
	for (auto &c : sim::calls_named(OP_MAP))
		if (c.args[0] == phys)
			return true;
	return false;
}

bool unmapped(u32 phys)
{
	for (auto &c : sim::calls_named(OP_UNMAP))
		if (c.args[0] == phys + validate::WINDOW)
			return true;
	return false;
}

struct page_test : twin_test {
	u32 end = 0;
	u32 index_pages = 0;
	u32 low = 0; // the first free page after start-up, above the index
	void start(u32 pages)
	{
		end = end_of(pages);
		index_pages = page_index_pages(pages);
		low = S + (2 + index_pages) * PAGE;
		init_page_allocator(S, end);
	}
	void expect_sound() { EXPECT_EQ(validate::page_allocator(S, end), ""); }
	// One-page blocks from the top until the start-up data cache has `left`
	// free slots: each such split takes one record.
	void fill_dcache(int left)
	{
		while (mem_cache_total_empty(startup_dcache()) > left)
			ASSERT_NE(alloc(1), 0u);
	}
	// Splits until every data cache is full and so is ccache_list, which
	// holds one record per data cache: 166 of them, 167 splits each, which
	// takes a range of some 28,000 pages (RANGE_FOR_CCACHE).
	void fill_ccache()
	{
		fill_dcache(0);
		while (mem_cache_total_empty(startup_ccache()) > 0 ||
		       mem_cache_total_empty(list_entry(allocator.dcache_list.next, &mem_cache::list)) > 0)
			ASSERT_NE(alloc(1), 0u);
	}
	mem_cache *first_dcache() { return list_entry(allocator.dcache_list.next, &mem_cache::list); }
};

constexpr u32 RANGE_FOR_CCACHE = 29000;

} // namespace

TEST_F(page_test, startup_leaves_one_free_area_and_the_spare_at_the_top)
{
	start(64);
	ASSERT_EQ(index_pages, 1u);
	auto v = validate::page_areas();
	ASSERT_EQ(v.size(), 3u);
	EXPECT_EQ(v[0], (area_view{pfn(S) + 2, 1, 1})); // the index
	EXPECT_EQ(v[1], (area_view{pfn(low), 60, 0}));
	EXPECT_EQ(v[2], (area_view{pfn(end) - 1, 1, 1}));
	EXPECT_EQ(allocator.free_pages, 60u);
	EXPECT_EQ((void *)allocator.spare, to_virt(end - PAGE));
	EXPECT_EQ(allocator.spare->total, 167);
	EXPECT_EQ(allocator.spare->free, 167);
	// Its own page, the index, the free area, the spare's page.
	EXPECT_EQ(used_slots(startup_dcache()), 4);
	EXPECT_EQ(used_slots(startup_ccache()), 1);
	EXPECT_EQ(area_at(end - PAGE)->cache, startup_dcache());

	// One mapping for the start-up caches and the index, then the spare's.
	auto maps = sim::calls_named(OP_MAP);
	ASSERT_EQ(maps.size(), 2u);
	EXPECT_EQ(maps[0].args, (std::vector<u32>{S, S + validate::WINDOW, 3, MAP_USR_RW, 0}));
	EXPECT_EQ(maps[1].args,
		  (std::vector<u32>{end - PAGE, end - PAGE + validate::WINDOW, 1, MAP_USR_RW, 0}));
	expect_sound();

	EXPECT_EQ(alloc(1), end - 2 * PAGE);
	EXPECT_EQ(alloc(1), end - 3 * PAGE);
	EXPECT_EQ(allocator.free_pages, 58u);
	expect_sound();
}

// The index takes about 4.4 bytes per frame of the range, in whole pages,
// and the free area starts right above it. Start-up maps the pages of its
// bitmaps, and of its area table only those where an area starts: here the
// free area's (on the bitmaps' last page) and the spare's (on the last).
TEST_F(page_test, the_index_grows_with_the_range_and_is_mapped_as_used)
{
	const struct {
		u32 pages, index_pages, mapped;
	} cases[] = {{4, 1, 1}, {800, 1, 1}, {1000, 2, 2}, {4096, 5, 2}, {31000, 34, 4}};
	for (auto &c : cases) {
		SCOPED_TRACE(c.pages);
		sim::reset();
		start(c.pages);
		EXPECT_EQ(index_pages, c.index_pages);
		EXPECT_EQ(page_allocator_own_pages(c.pages), 3 + c.index_pages);
		u32 mapped = 0; // pages of the index: the first call maps the start-up caches too
		for (auto &m : sim::calls_named(OP_MAP))
			if (m.args[0] >= S && m.args[0] < low)
				mapped += m.args[2] - (m.args[0] == S ? 2 : 0);
		EXPECT_EQ(mapped, c.mapped);
		EXPECT_EQ(validate::page_areas()[0], (area_view{pfn(S) + 2, c.index_pages, 1}));
		EXPECT_EQ(allocator.free_pages, c.pages - 3 - c.index_pages);
		if (c.pages <= 4096)
			expect_sound();
	}
}

TEST_F(page_test, requests_that_cannot_be_met_change_nothing)
{
	start(64);
	auto before = validate::page_areas();
	size_t calls = sim::calls().size();
	for (int q : {0, -1, -4096, 61})
		EXPECT_EQ(alloc(q), 0u) << q;
	EXPECT_EQ(validate::page_areas(), before);
	EXPECT_EQ(sim::calls().size(), calls);
	EXPECT_EQ(used_slots(startup_dcache()), 4);
	EXPECT_EQ(allocator.free_pages, 60u);
}

TEST_F(page_test, exact_fit_hands_out_the_area_whole)
{
	start(64);
	EXPECT_EQ(alloc(60), low);
	EXPECT_EQ(used_slots(startup_dcache()), 4);
	auto v = validate::page_areas();
	ASSERT_EQ(v.size(), 3u);
	EXPECT_EQ(v[1], (area_view{pfn(low), 60, 1}));
	EXPECT_EQ(allocator.free_pages, 0u);
	EXPECT_EQ(alloc(1), 0u);
	expect_sound();
	EXPECT_EQ(release(low), 0);
	EXPECT_EQ(validate::page_areas()[1], (area_view{pfn(low), 60, 0}));
	expect_sound();
}

TEST_F(page_test, the_smallest_range_has_only_the_index_and_the_spare)
{
	start(4);
	auto v = validate::page_areas();
	ASSERT_EQ(v.size(), 2u);
	EXPECT_EQ(v[0], (area_view{pfn(S) + 2, 1, 1}));
	EXPECT_EQ(v[1], (area_view{pfn(S) + 3, 1, 1}));
	EXPECT_EQ(alloc(1), 0u);
	EXPECT_EQ(allocator.free_pages, 0u);
	expect_sound();
}

TEST_F(page_test, free_takes_back_only_the_first_page_of_a_block_in_use)
{
	start(64);
	u32 block = alloc(2);
	ASSERT_EQ(block, end - 3 * PAGE);
	struct {
		u32 addr;
		int result;
	} cases[] = {
		{block + PAGE, -1}, // inside the block
		{block + 1, -1},
		{S, -1},   // a start-up cache page is never listed
		{low, -1}, // the free area
		{end, -1}, // outside the range
		{0, -1},
		{block, 0},
		{block, -1}, // already free
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.addr);
		EXPECT_EQ(release(c.addr), c.result);
		expect_sound();
	}
	// The freed block went back into the free area below it.
	auto v = validate::page_areas();
	ASSERT_EQ(v.size(), 3u);
	EXPECT_EQ(v[1], (area_view{pfn(low), 60, 0}));
}

TEST_F(page_test, freeing_merges_with_each_free_neighbour)
{
	// Layout from the bottom: the free area, guard, pred, mid, succ, spare.
	struct {
		bool pred_free, succ_free;
		u32 first_pages;  // pages of the free area that now holds mid
		int records_back; // records returned by freeing mid
	} cases[] = {
		{false, false, 1, 0},
		{true, false, 2, 1},
		{false, true, 2, 1},
		{true, true, 3, 2},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(testing::Message() << c.pred_free << c.succ_free);
		sim::reset();
		start(64);
		u32 succ = alloc(1), mid = alloc(1), pred = alloc(1), guard = alloc(1);
		ASSERT_EQ(guard, end - 5 * PAGE);
		if (c.pred_free) {
			ASSERT_EQ(release(pred), 0);
		}
		if (c.succ_free) {
			ASSERT_EQ(release(succ), 0);
		}
		int used = used_slots(startup_dcache());
		ASSERT_EQ(release(mid), 0);
		EXPECT_EQ(used - used_slots(startup_dcache()), c.records_back);
		page_area *merged = area_at(c.pred_free ? pred : mid);
		ASSERT_NE(merged, nullptr);
		EXPECT_EQ(merged->used, 0u);
		EXPECT_EQ(merged->numpages, c.first_pages);
		expect_sound();
	}

	// A block next to the big free area goes back into it.
	sim::reset();
	start(64);
	u32 top = alloc(1), bottom = alloc(1);
	ASSERT_EQ(release(bottom), 0);
	EXPECT_EQ(validate::page_areas()[1], (area_view{pfn(low), 59, 0}));
	ASSERT_EQ(release(top), 0);
	EXPECT_EQ(validate::page_areas()[1], (area_view{pfn(low), 60, 0}));
	EXPECT_EQ(used_slots(startup_dcache()), 4);
	expect_sound();
}

TEST_F(page_test, split_with_a_full_data_cache_takes_a_cache_page_below_the_block)
{
	start(256);
	fill_dcache(0);
	u32 free_pages = validate::page_areas()[1].numpages;
	u32 free_end = low + free_pages * PAGE;

	u32 block = alloc(2);
	ASSERT_EQ(block, free_end - 2 * PAGE);
	u32 cache_page = block - PAGE;
	auto v = validate::page_areas();
	EXPECT_EQ(v[1], (area_view{pfn(low), free_pages - 3, 0}));
	EXPECT_EQ(v[2], (area_view{pfn(cache_page), 1, 1}));
	EXPECT_EQ(v[3], (area_view{pfn(block), 2, 1}));
	EXPECT_TRUE(mapped(cache_page));

	// The block's record is the first slot of the new cache, which heads
	// dcache_list, the full start-up cache behind it; the cache page's record
	// is in ccache_list.
	page_area *rec = area_at(block);
	EXPECT_EQ((void *)rec->cache, to_virt(cache_page));
	EXPECT_EQ((u32)(uintptr_t)rec, (u32)(uintptr_t)to_virt(cache_page) + 56);
	EXPECT_EQ(first_dcache(), rec->cache);
	EXPECT_EQ(allocator.dcache_list.prev, &startup_dcache()->list);
	EXPECT_EQ(area_at(cache_page)->cache, startup_ccache());
	EXPECT_EQ(used_slots(startup_ccache()), 2);
	expect_sound();

	// Slots that come free in the start-up data cache are used first again:
	// two neighbouring fillers freed give one record back.
	ASSERT_EQ(release(end - 2 * PAGE), 0);
	ASSERT_EQ(release(end - 3 * PAGE), 0);
	EXPECT_EQ(mem_cache_total_empty(startup_dcache()), 1);
	EXPECT_EQ(first_dcache(), startup_dcache());
	size_t maps = sim::calls_named(OP_MAP).size();
	EXPECT_NE(alloc(3), 0u);
	EXPECT_EQ(sim::calls_named(OP_MAP).size(), maps);
	EXPECT_EQ(mem_cache_total_empty(startup_dcache()), 0);
	EXPECT_EQ(first_dcache(), rec->cache);
	expect_sound();
}

// A data cache made by a split serves the 166 splits after it too, so the
// allocator spends one page of records per 167 areas; a cache whose last
// record goes is given back, and freeing everything restores the layout.
TEST_F(page_test, a_data_cache_serves_many_splits_and_goes_back_when_emptied)
{
	start(1024);
	fill_dcache(0);
	auto before = validate::page_areas();
	u32 free_before = allocator.free_pages;
	size_t maps = sim::calls_named(OP_MAP).size();

	std::vector<u32> blocks;
	for (int i = 0; i < 167; i++)
		blocks.push_back(alloc(1));
	mem_cache *first = (mem_cache *)to_virt(blocks[0] - PAGE);
	EXPECT_EQ(sim::calls_named(OP_MAP).size(), maps + 1);
	EXPECT_EQ(used_slots(first), 167);
	EXPECT_EQ(allocator.dcache_list.prev, &first->list); // full, at the back
	expect_sound();

	// The next split makes a second cache, just below its block.
	blocks.push_back(alloc(1));
	mem_cache *second = (mem_cache *)to_virt(blocks.back() - PAGE);
	EXPECT_EQ(sim::calls_named(OP_MAP).size(), maps + 2);
	EXPECT_EQ(first_dcache(), second);
	EXPECT_EQ(area_at(blocks.back())->cache, second);
	EXPECT_EQ(allocator.free_pages, free_before - 168 - 2);
	expect_sound();

	// A slot freed in the full cache brings it back to the head.
	page_area *merged_away = area_at(blocks[5]);
	ASSERT_EQ(release(blocks[5]), 0);
	ASSERT_EQ(release(blocks[6]), 0);
	EXPECT_EQ(first_dcache(), first);
	expect_sound();
	// Blocks go down from the top, so the merge of blocks[6] with the free
	// blocks[5] above it gave back the record of blocks[5], in the cache's
	// first words: the next take gets that slot, the lowest free one.
	u32 again = alloc(1);
	EXPECT_EQ(area_at(again), merged_away);
	ASSERT_EQ(release(again), 0);
	expect_sound();

	for (size_t i = 0; i < blocks.size(); i++) {
		if (i != 5 && i != 6) {
			ASSERT_EQ(release(blocks[i]), 0) << i;
		}
	}
	EXPECT_TRUE(unmapped(validate::to_phys(first)));
	EXPECT_TRUE(unmapped(validate::to_phys(second)));
	EXPECT_EQ(validate::page_areas(), before);
	EXPECT_EQ(allocator.free_pages, free_before);
	EXPECT_EQ(first_dcache(), startup_dcache());
	expect_sound();
}

namespace {

// A layout in which freeing `x` empties the data cache that holds x's record
// and the cache's page then merges with the very area that absorbed x:
//   low (2 pages, free) | u | hole (5, free) | fillers ...
// x (3 pages) is cut from the top of the hole while the start-up data cache
// is full; the first free area is `low`, so the new cache's page is low's
// top page, below u. Freeing u joins it to the rest of the hole; freeing x
// then merges x into that area, gives back the cache page, and the nested
// free merges the page with low and with the area the outer free holds.
struct nested_layout {
	u32 low, u, x, cache_page;
};

nested_layout build_nested(page_test &t)
{
	nested_layout l{};
	t.fill_dcache(2);
	u32 hole = alloc(5);
	u32 first = validate::page_areas()[1].numpages;
	l.low = t.low;
	l.u = alloc(first - 2);
	EXPECT_EQ(l.u, l.low + 2 * PAGE);
	EXPECT_EQ(mem_cache_total_empty(startup_dcache()), 0);
	EXPECT_EQ(release(hole), 0);

	l.x = alloc(3);
	EXPECT_EQ(l.x, hole + 2 * PAGE);
	l.cache_page = l.low + PAGE;
	EXPECT_EQ((void *)area_at(l.x)->cache, to_virt(l.cache_page));
	return l;
}

} // namespace

TEST_F(page_test, nested_free_of_an_emptied_cache_page_absorbing_the_outer_area)
{
	start(256);
	nested_layout l = build_nested(*this);
	expect_sound();
	ASSERT_EQ(release(l.u), 0);
	expect_sound();

	ASSERT_EQ(release(l.x), 0);
	EXPECT_TRUE(unmapped(l.cache_page));
	auto v = validate::page_areas();
	EXPECT_EQ(v[1], (area_view{pfn(l.low), (l.x + 3 * PAGE - l.low) / PAGE, 0}));
	EXPECT_EQ(v[2].used, 1u);
	expect_sound();

	// The allocator carries on normally over the merged area.
	EXPECT_EQ(alloc(4), l.x - PAGE);
	expect_sound();
}

TEST_F(page_test, full_cache_page_caches_fall_back_on_the_spare)
{
	start(RANGE_FOR_CCACHE);
	fill_ccache();
	mem_cache *old_spare = allocator.spare;
	expect_sound();

	u32 block = alloc(1);
	ASSERT_NE(block, 0u);
	// The old spare heads ccache_list and holds the records of the two pages
	// cut below the block: the new data cache, then the new spare.
	EXPECT_EQ(allocator.ccache_list.next, &old_spare->list);
	EXPECT_EQ(used_slots(old_spare), 2);
	EXPECT_EQ((void *)area_at(block)->cache, to_virt(block - PAGE));
	EXPECT_EQ((void *)allocator.spare, to_virt(block - 2 * PAGE));
	EXPECT_EQ(allocator.spare->free, 167);
	EXPECT_EQ(area_at(block - PAGE)->cache, old_spare);
	EXPECT_EQ(area_at(block - 2 * PAGE)->cache, old_spare);
	expect_sound();

	// And the allocator keeps growing on it: the new data cache serves the
	// next splits, the old spare the records of later cache pages.
	for (int i = 0; i < 200; i++)
		ASSERT_NE(alloc(1 + i % 3), 0u);
	EXPECT_EQ(used_slots((mem_cache *)to_virt(block - PAGE)), 167);
	EXPECT_EQ(used_slots(old_spare), 3);
	expect_sound();
}

// A data cache whose areas in use are all freed may still hold records of
// the free areas they became, the one just above its page among them: its
// page would part free memory for good. Those records move to another
// cache and the page goes back; while every other cache is full, the cache
// waits, pinned, and goes as soon as a slot comes free elsewhere.
TEST_F(page_test, a_cache_left_with_free_areas_only_waits_for_room_and_goes_back)
{
	start(RANGE_FOR_CCACHE);
	fill_ccache();
	const u32 top_filler = end - 2 * PAGE; // its record is in the start-up data cache
	mem_cache *c = area_at(top_filler - 10000 * PAGE)->cache;
	std::vector<u32> served;
	for (page_area &a : list_entries(&allocator.page_area_list, &page_area::list))
		if (a.used && a.cache == c)
			served.push_back(a.pfn << 12);
	ASSERT_EQ(served.size(), 167u);
	auto pinned = [&] { return allocator.pinned == c && (tail_of(c)->flags & RECORD_PINNED); };

	for (u32 b : served)
		ASSERT_EQ(release(b), 0);
	EXPECT_TRUE(pinned());
	EXPECT_FALSE(unmapped(validate::to_phys(c)));
	EXPECT_GT(used_slots(c), 0);
	expect_sound();

	// Serving an area in use again, it is pinned no more; then again.
	u32 one = alloc(1);
	EXPECT_FALSE(pinned());
	EXPECT_EQ(area_at(one)->cache, c);
	ASSERT_EQ(release(one), 0);
	EXPECT_TRUE(pinned());
	expect_sound();

	// Two slots come free in the start-up data cache as three fillers merge.
	for (u32 f : {top_filler, top_filler - PAGE, top_filler - 2 * PAGE})
		ASSERT_EQ(release(f), 0);
	EXPECT_FALSE(pinned());
	EXPECT_TRUE(unmapped(validate::to_phys(c)));
	expect_sound();
}

TEST_F(page_test, spare_without_two_free_slots_is_a_bug)
{
	start(RANGE_FOR_CCACHE);
	fill_ccache();
	while (mem_cache_total_empty(allocator.spare) > 1)
		mem_cache_alloc(allocator.spare);
	EXPECT_DEATH(alloc(1), "BUG in file: mm/alloc_page.cc function: new_dcache line: [0-9]+");
}

TEST_F(page_test, broken_invariants_are_bugs)
{
	const char *merge = "BUG in file: mm/alloc_page.cc function: merge_free_areas line: [0-9]+";
	start(64);
	u32 a = alloc(1), b = alloc(1), c = alloc(1);
	ASSERT_EQ(release(b), 0);
	page_area *free_b = area_at(b), *used_a = area_at(a), *used_c = area_at(c);
	page_area *first = area_at(S + 2 * PAGE);
	EXPECT_DEATH(merge_free_areas(first, free_b), merge);  // not neighbours
	EXPECT_DEATH(merge_free_areas(free_b, used_a), merge); // one in use
	EXPECT_DEATH(merge_free_areas(used_c, free_b), merge);
	EXPECT_DEATH(merge_free_areas(free_b, free_b), merge); // the same record

	for (u32 pages : {0u, 1u, 2u, 3u}) {
		sim::reset();
		EXPECT_DEATH(init_page_allocator(S, end_of(pages)),
			     "BUG in file: mm/alloc_page.cc function: init_page_allocator line: [0-9]+");
	}
	EXPECT_DEATH(init_page_allocator(S, S - PAGE), "function: init_page_allocator");
}

TEST_F(page_test, cache_page_that_cannot_be_given_back_is_a_bug)
{
	start(256);
	nested_layout l = build_nested(*this);
	ASSERT_EQ(release(l.u), 0);
	// Mark the cache's page free behind the allocator's back (free_page
	// itself refuses a page that holds records).
	area_at(l.cache_page)->used = 0;
	EXPECT_DEATH(release(l.x), "BUG in file: mm/alloc_page.cc function: merge_free_areas");
}

// A page the allocator holds for its own records is in use for as long as
// they live there: giving it back would hand it out again under them. It
// was never handed out, so its free is refused like any bad address, and
// nothing changes: the areas, the index's bytes, the free count.
TEST_F(page_test, free_of_a_page_that_holds_records_is_refused_and_changes_nothing)
{
	start(RANGE_FOR_CCACHE);
	u32 first_spare = end - PAGE;
	fill_ccache();
	u32 block = alloc(1); // falls back on the spare
	ASSERT_NE(block, 0u);
	// What full_cache_page_caches_fall_back_on_the_spare shows: the block's
	// data cache below it, the new spare below that, the old spare now a
	// cache-page cache; and a data cache of an earlier split.
	u32 data_cache = block - PAGE, spare = block - 2 * PAGE;
	u32 earlier_cache = 0;
	for (page_area &a : list_entries(&allocator.page_area_list, &page_area::list)) {
		u32 c = validate::to_phys(a.cache);
		if (a.pfn != pfn(block) && c != S && c != S + PAGE && c != first_spare)
			earlier_cache = c;
	}
	ASSERT_NE(earlier_cache, 0u);
	ASSERT_EQ(validate::to_phys(allocator.spare), spare);
	ASSERT_EQ(validate::to_phys(area_at(data_cache)->cache), first_spare);
	struct {
		const char *what;
		u32 page;
	} cases[] = {{"the spare", spare},
		     {"a data cache", data_cache},
		     {"an earlier data cache", earlier_cache},
		     {"a cache-page cache", first_spare},
		     {"the index", S + 2 * PAGE},
		     {"the start-up data cache", S},
		     {"the start-up cache-page cache", S + PAGE}};
	const page_index &x = allocator.index;
	auto index_bytes = [&] {
		return std::vector<u8>(x.pages, x.pages + page_index_pages(x.frames) * PAGE);
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		const auto areas = validate::page_areas();
		const auto index = index_bytes();
		const u32 free_pages = allocator.free_pages;
		const mem_cache *spare_cache = allocator.spare;
		EXPECT_EQ(release(c.page), -1);
		EXPECT_EQ(validate::page_areas(), areas);
		EXPECT_EQ(index_bytes(), index);
		EXPECT_EQ(allocator.free_pages, free_pages);
		EXPECT_EQ(allocator.spare, spare_cache);
		expect_sound();
	}
	// The blocks they serve are freed as ever; the allocator gives such a
	// page back itself once its last record goes (nested_free_... above).
	EXPECT_EQ(release(block), 0);
	expect_sound();
}
