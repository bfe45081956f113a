// The kmalloc heap: the worked block layouts, new groups, merging within a
// group only, and groups going back to the page allocator.
#include "fixture.h"

#include <kmalloc/kmalloc.h>
#include <mm/alloc_page.h>
#include <q7lib/arch/syscalls.h>

#include <algorithm>
#include <cstring>

using namespace libmem_test;
using validate::to_phys;

namespace {

constexpr u32 H = 24;

u32 addr(const void *p)
{
	return (u32)(uintptr_t)p;
}
km_area *area_of(list_head *l)
{
	return list_entry(l, &km_area::list);
}
km_area *first_area()
{
	return area_of(km_area_start.next);
}
km_area *last_area()
{
	return area_of(km_area_start.prev);
}
size_t area_count()
{
	size_t n = 0;
	for (list_head *l = km_area_start.next; l != &km_area_start; l = l->next)
		n++;
	return n;
}

struct heap_test : twin_test {
	u32 end = 0;
	u32 group = 0; // the start-up group's address
	void start(u32 pages = 64)
	{
		end = end_of(pages);
		init_page_allocator(S, end);
		kmalloc_init();
		group = addr(first_area());
	}
	void SetUp() override
	{
		twin_test::SetUp();
		start();
	}
	void expect_sound()
	{
		EXPECT_EQ(validate::heap(), "");
		auto groups = validate::heap_groups();
		EXPECT_EQ(validate::page_allocator(S, end, &groups), "");
	}
	// The start-up group handed out whole, so the next request needs a new group.
	void *take_startup_group()
	{
		void *p = kmalloc(12264);
		EXPECT_EQ(addr(p), group + H);
		return p;
	}
};

} // namespace

TEST_F(heap_test, startup_group_is_one_free_area_of_three_pages)
{
	km_area *a = first_area();
	EXPECT_EQ(km_area_start.prev, &a->list);
	EXPECT_EQ(group & 0xfff, 0u);
	EXPECT_EQ(to_phys(a), end - 4 * PAGE); // cut below the allocator's spare
	EXPECT_EQ(a->vaddr, group + H);
	EXPECT_EQ(a->size, 12264u);
	EXPECT_EQ(a->used, 0);
	EXPECT_EQ(a->pg_alloc_pages, 3);
	auto maps = sim::calls_named(OP_MAP);
	EXPECT_EQ(maps.back().args, (std::vector<u32>{end - 4 * PAGE, group, 3, MAP_USR_RW, 0}));
	expect_sound();
}

TEST_F(heap_test, blocks_are_cut_from_the_top_of_the_free_area)
{
	void *a = kmalloc(36);
	EXPECT_EQ(addr(a), group + 12252);
	EXPECT_EQ(first_area()->size, 12204u);
	km_area *ha = area_of(first_area()->list.next);
	EXPECT_EQ(addr(ha), group + 12228);
	EXPECT_EQ(ha->size, 36u);
	EXPECT_EQ(ha->used, 1);
	EXPECT_EQ(ha->pg_alloc_pages, 0);

	// 10 bytes come out as 12, just below the first block's header.
	void *b = kmalloc(10);
	EXPECT_EQ(addr(b), group + 12228 - 12);
	EXPECT_EQ(area_of(first_area()->list.next)->size, 12u);
	EXPECT_EQ(first_area()->size, 12204u - 36);

	// No data of its own: the block ends where it starts, at b's header.
	void *c = kmalloc(0);
	EXPECT_EQ(addr(c), addr(b) - H);
	EXPECT_EQ(area_of(first_area()->list.next)->size, 0u);
	expect_sound();

	// Freed in any order, the group goes back to the page allocator.
	EXPECT_EQ(kfree(c), 0);
	EXPECT_EQ(kfree(a), 0);
	EXPECT_EQ(area_count(), 3u); // c went into the free area, a stands alone
	EXPECT_EQ(kfree(b), 0);
	EXPECT_TRUE(list_empty(&km_area_start));
	expect_sound();
}

TEST_F(heap_test, a_request_that_fits_nowhere_gets_a_group_sized_to_it)
{
	struct {
		int size;
		int pages;
		u32 offset; // of the block from its group
		u32 block_size;
	} cases[] = {
		{4048, 1, H, 4072},	      // taken whole: 4048 + 2 headers is one page
		{4049, 2, 8192 - 4052, 4052}, // rounded up to 4 bytes, cut from the top
		{5000, 2, 8192 - 5000, 5000},
		{20000, 5, 5 * 4096 - 20000, 20000},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.size);
		sim::reset();
		start();
		take_startup_group();
		void *p = kmalloc(c.size);
		ASSERT_NE(p, nullptr);
		km_area *g = area_of(first_area()->list.next);
		EXPECT_EQ(g->pg_alloc_pages, c.pages);
		EXPECT_EQ(addr(g) & 0xfff, 0u);
		EXPECT_EQ(addr(p), addr(g) + c.offset);
		km_area *block = last_area();
		EXPECT_EQ(block->vaddr, addr(p));
		EXPECT_EQ(block->size, c.block_size);
		expect_sound();
		EXPECT_EQ(kfree(p), 0);
		EXPECT_EQ(area_count(), 1u); // the new group went back
		expect_sound();
	}
}

TEST_F(heap_test, kfree_refuses_what_is_not_a_block_in_use)
{
	void *a = kmalloc(40);
	void *b = kmalloc(40);
	auto refused = [&](void *p) {
		SCOPED_TRACE(addr(p));
		std::string before = validate::heap();
		size_t n = area_count();
		EXPECT_EQ(kfree(p), -1);
		EXPECT_EQ(area_count(), n);
		EXPECT_EQ(validate::heap(), before);
	};
	refused(nullptr);
	refused((char *)a + 4);			 // inside a block
	refused((char *)a - H);			 // its header
	refused((void *)(uintptr_t)(group + H)); // the free area
	refused((void *)0x12345678);
	EXPECT_EQ(kfree(a), 0);
	refused(a); // already free
	EXPECT_EQ(kfree(b), 0);
	EXPECT_EQ(sim::console(), "");
}

TEST_F(heap_test, three_blocks_freed_in_any_order_give_the_group_back)
{
	int order[] = {0, 1, 2};
	do {
		SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
		sim::reset();
		start();
		void *blocks[3] = {kmalloc(100), kmalloc(7), kmalloc(300)};
		for (int i : order) {
			EXPECT_EQ(kfree(blocks[i]), 0);
			expect_sound();
		}
		EXPECT_TRUE(list_empty(&km_area_start));
		EXPECT_EQ(sim::calls_named(OP_UNMAP).back().args, (std::vector<u32>{group, 3, 0}));
		// The page allocator is back to its start-up state.
		auto v = validate::page_areas();
		ASSERT_EQ(v.size(), 3u);
		EXPECT_EQ(v[1], (validate::area_view{(S >> 12) + 3, 60, 0}));

		// The next request starts a group of its own size.
		void *p = kmalloc(8);
		ASSERT_NE(p, nullptr);
		EXPECT_EQ(first_area()->pg_alloc_pages, 1);
		expect_sound();
	} while (std::next_permutation(order, order + 3));
}

TEST_F(heap_test, areas_of_neighbouring_groups_never_merge)
{
	// Eight pages: the start-up caches, the index, a page held just below
	// the spare, and the start-up group. Giving the held page back leaves a
	// one-page hole directly above the group, where the second group then
	// lands.
	sim::reset();
	end = end_of(8);
	init_page_allocator(S, end);
	u32 hole = (u32)(uintptr_t)alloc_page(1);
	kmalloc_init();
	group = addr(first_area());
	ASSERT_EQ(free_page((void *)(uintptr_t)hole), 0);

	void *a = kmalloc(12000); // the top of the start-up group
	void *b = kmalloc(200);	  // leaves 16 bytes free at its bottom
	void *c = kmalloc(100);	  // no room: a second group
	km_area *g2 = area_of(km_area_start.prev->prev);
	ASSERT_EQ(g2->pg_alloc_pages, 1);
	ASSERT_EQ(addr(g2), group + 3 * PAGE);
	ASSERT_EQ(addr(a) + 12000, addr(g2));

	// a's successor on the list is the second group's free first area, its
	// neighbour in memory too; they stay apart.
	EXPECT_EQ(kfree(a), 0);
	EXPECT_EQ(area_count(), 5u);
	EXPECT_EQ(g2->size, 4072u - 127 + 3); // the cut point rounded up
	expect_sound();

	// b joins both its neighbours, and the start-up group goes back.
	EXPECT_EQ(kfree(b), 0);
	EXPECT_EQ(area_count(), 2u);
	EXPECT_EQ(first_area(), g2);
	expect_sound();
	EXPECT_EQ(kfree(c), 0);
	EXPECT_TRUE(list_empty(&km_area_start));
	expect_sound();
}

TEST_F(heap_test, kzalloc_clears_the_size_asked)
{
	void *keep = kmalloc(8); // holds the group while p comes and goes
	u8 *p = (u8 *)kmalloc(64);
	memset(p, 0xaa, 64);
	ASSERT_EQ(kfree(p), 0);
	u8 *q = (u8 *)kzalloc(61); // rounded up to 64: the same place
	ASSERT_EQ(q, p);
	for (int i = 0; i < 61; i++)
		ASSERT_EQ(q[i], 0) << i;
	EXPECT_EQ(q[61], 0xaa);
	EXPECT_NE(keep, nullptr);
	expect_sound();
}

TEST_F(heap_test, requests_that_cannot_be_met_return_none_and_change_nothing)
{
	// A negative size is refused outright.
	for (int size : {-1, -4, -100000}) {
		EXPECT_EQ(kmalloc(size), nullptr);
		EXPECT_EQ(kzalloc(size), nullptr);
	}
	EXPECT_EQ(area_count(), 1u);
	EXPECT_EQ(first_area()->size, 12264u);

	// More than the page allocator has left.
	size_t maps = sim::calls_named(OP_MAP).size();
	EXPECT_EQ(kmalloc(64 * 4096), nullptr);
	EXPECT_EQ(kzalloc(64 * 4096), nullptr);
	EXPECT_EQ(kmalloc(0x7fffffff), nullptr);
	EXPECT_EQ(sim::calls_named(OP_MAP).size(), maps);
	EXPECT_EQ(area_count(), 1u);
	EXPECT_EQ(first_area()->size, 12264u);
	EXPECT_EQ(sim::console(), "");
	expect_sound();
}

TEST_F(heap_test, broken_invariants_are_bugs)
{
	void *a = kmalloc(40);
	kmalloc(40);
	ASSERT_EQ(kfree(a), 0);
	km_area *free_first = first_area(), *used_b = area_of(free_first->list.next);
	km_area *free_a = area_of(used_b->list.next);
	const char *merge = "BUG in file: kmalloc/kmalloc.cc function: km_merge_free_areas line: [0-9]+";
	EXPECT_DEATH(km_merge_free_areas(free_first, free_a), merge); // not neighbours
	EXPECT_DEATH(km_merge_free_areas(used_b, free_a), merge);     // one in use
	EXPECT_DEATH(km_merge_free_areas(free_a, free_a), merge);

	const char *empty = "BUG in file: kmalloc/kmalloc.cc function: km_free_empty_pages line: [0-9]+";
	free_a->pg_alloc_pages = 1; // a group mark on a header inside a page
	EXPECT_DEATH(km_free_empty_pages(free_a), empty);
	free_a->pg_alloc_pages = 0;

	free_first->size = 12268; // a "whole" group that is not whole pages
	EXPECT_DEATH(km_free_empty_pages(free_first),
		     "Error: free_area->size: 0x12268, with km_area_struct: 0x12292, PAGE_MASK: 0xfff\n\r"
		     "BUG in file: kmalloc/kmalloc.cc function: km_free_empty_pages");
}

TEST_F(heap_test, group_pages_the_allocator_no_longer_holds_are_a_bug)
{
	void *a = kmalloc(40);
	ASSERT_EQ(free_page((void *)(uintptr_t)to_phys((void *)(uintptr_t)group)), 0);
	EXPECT_DEATH(kfree(a), "BUG in file: kmalloc/kmalloc.cc function: km_free_empty_pages");
}

// Memory too small is the caller's to report: the heap stays empty, the
// allocator is left as it was, and a later request starts a group of its own.
TEST_F(heap_test, no_pages_for_the_first_group_leave_the_heap_empty)
{
	sim::reset();
	init_page_allocator(S, end_of(6)); // two pages free: too few
	auto before = validate::page_areas();
	EXPECT_EQ(kmalloc_init(), -1);
	EXPECT_TRUE(list_empty(&km_area_start));
	EXPECT_EQ(validate::page_areas(), before);
	EXPECT_NE(kmalloc(8), nullptr);
	EXPECT_EQ(validate::heap(), "");
}
