// Entering ranges into a task's regions: limits of the object, overlaps,
// merges with neighbours and anonymous ranges with their swap pages.
#include "fixture.h"

using namespace pagerd_test;

namespace {

// Calls do_mmap directly on a hand-built task and three objects. Only the page allocator and
// kmalloc are started, so no boot data or threads are involved.
struct mmap_test : ::testing::Test {
	vm_file file{}, other{}, swap{};
	tcb task{};

	void SetUp() override
	{
		sim::reset();
		init_page_allocator(0x100000, 0x200000);
		kmalloc_init();
		// A list head must point to itself before it is walked or added to; zeroed members alone
		// would not do.
		for (vm_file *f : {&file, &other, &swap})
			INIT_LIST_HEAD(&f->page_cache_list);
		// Object pages 0 to 9 are valid. swap.length is not set here, so a second SetUp() in one
		// test would keep its old value.
		file.length = other.length = 10 * PAGE;
		INIT_LIST_HEAD(&task.list);
		INIT_LIST_HEAD(&task.vm_area_list);
		task.swap_file = &swap;
	}

	struct region {
		u32 pfn_start, pfn_end, f_offset;
		vm_file *owner;
		bool operator==(const region &) const = default;
	};
	// The task's regions in list order, which puts the newest first.
	std::vector<region> regions()
	{
		std::vector<region> out;
		for (vm_area &v : list_entries(&task.vm_area_list, &vm_area::list))
			out.push_back({v.pfn_start, v.pfn_end, v.f_offset, v.owner});
		return out;
	}
};

const u32 SHARED = VM_READ | VM_WRITE | VM_EXEC;
const u32 ANON = VM_READ | VM_WRITE | VMA_ANON;

TEST_F(mmap_test, range_must_lie_inside_the_object)
{
	file.length = 5000; // 2 pages
	// The last two cases wrap in 32 bits: 0xffffffff + 2 is 1 and 1 + 0xffffffff is 0, so a plain
	// sum compared with 2 pages would let them in. An empty range may start at the object's end
	// (page 2) but not past it (page 3).
	struct {
		u32 f_offset, pages;
		int result;
	} cases[] = {{0, 2, 0},	  {0, 3, -22}, {1, 2, -22},	     {1, 1, 0},		  {2, 1, -22},
		     {3, 0, -22}, {2, 0, 0},   {0xffffffff, 2, -22}, {1, 0xffffffff, -22}};
	for (auto c : cases) {
		sim::reset();
		SetUp();
		// SetUp() has just put the length back to 10 pages.
		file.length = 5000;
		EXPECT_EQ(do_mmap(&file, c.f_offset, &task, TASK_IMAGE_BASE, SHARED, c.pages), c.result)
			<< c.f_offset << " " << c.pages;
		if (c.result) {
			char want[128];
			// Printed as signed numbers, so offset 0xffffffff reads as page -1.
			snprintf(want, sizeof want,
				 "do_mmap: Trying to map %d pages from page %d, but file length is 2\n",
				 (int)c.pages, (int)c.f_offset);
			EXPECT_EQ(sim::console(), wire(want));
			EXPECT_TRUE(list_empty(&task.vm_area_list));
		} else {
			// Even the empty range {2, 0} leaves a record.
			EXPECT_EQ(regions().size(), 1u);
		}
	}
}

TEST_F(mmap_test, overlaps_are_refused)
{
	ASSERT_EQ(do_mmap(&file, 3, &task, 16 << 12, SHARED, 3), 0); // [16, 19)
	struct {
		u32 pfn, pages;
	} cases[] = {
		{16, 1}, {18, 4}, // begins inside
		{14, 3}, {17, 0}, // ends inside, an empty range inside
		{15, 4}, {14, 8}, // covers it whole
	};
	for (auto c : cases) {
		size_t before = sim::console().size();
		EXPECT_EQ(do_mmap(&other, 0, &task, c.pfn << 12, VM_READ, c.pages), -22) << c.pfn;
		char want[160];
		// The mapping line comes before the overlap check, so a refused range is still named.
		snprintf(want, sizeof want,
			 "do_mmap: Mapping 0x%x - 0x%x\nfind_unmapped_area: VMAs overlap.\n", c.pfn << 12,
			 (c.pfn + c.pages) << 12);
		EXPECT_EQ(sim::console().substr(before), wire(want)) << c.pfn;
	}
	EXPECT_EQ(regions(), (std::vector<region>{{16, 19, 3, &file}}));

	// Touching ranges on either side are not overlaps.
	EXPECT_EQ(do_mmap(&other, 0, &task, 15 << 12, VM_READ, 1), 0);
	EXPECT_EQ(do_mmap(&other, 5, &task, 19 << 12, VM_READ, 1), 0);
	// The new ranges belong to another object, so they cannot merge with [16, 19) and three
	// records remain.
	EXPECT_EQ(regions().size(), 3u);
}

TEST_F(mmap_test, neighbours_of_the_same_object_grow)
{
	ASSERT_EQ(do_mmap(&file, 3, &task, 16 << 12, SHARED, 3), 0); // [16, 19) from page 3
	// Downwards: 2 pages ending at 16, from object page 1.
	EXPECT_EQ(do_mmap(&file, 1, &task, 14 << 12, SHARED, 2), 0);
	// Growing downwards moves the offset too: from 3 back to 1, so frame 16 still serves object
	// page 1 + (16 - 14) = 3.
	EXPECT_EQ(regions(), (std::vector<region>{{14, 19, 1, &file}}));
	// Upwards: 2 pages from 19, the object pages following on (6 and 7).
	EXPECT_EQ(do_mmap(&file, 6, &task, 19 << 12, SHARED, 2), 0);
	EXPECT_EQ(regions(), (std::vector<region>{{14, 21, 1, &file}}));
	// Each line names the range asked for, not the merged region.
	EXPECT_EQ(sim::console(), wire("do_mmap: Mapping 0x10000 - 0x13000\n"
				       "do_mmap: Mapping 0xe000 - 0x10000\n"
				       "do_mmap: Mapping 0x13000 - 0x15000\n"));
}

TEST_F(mmap_test, neighbours_that_would_serve_other_bytes_stay_apart)
{
	// Each case breaks one condition of a merge. Below, the offset must be 3 - 2 = 1; above, it
	// must be 3 + 3 = 6.
	struct {
		const char *name;
		vm_file *obj;
		u32 f_offset, pfn, flags;
	} cases[] = {
		{"other object below", &other, 1, 14, SHARED},
		{"offsets not meeting below", &file, 0, 14, SHARED},
		{"other flags below", &file, 1, 14, VM_READ},
		{"other object above", &other, 6, 19, SHARED},
		{"offsets not meeting above", &file, 7, 19, SHARED},
	};
	for (auto &c : cases) {
		sim::reset();
		SetUp();
		ASSERT_EQ(do_mmap(&file, 3, &task, 16 << 12, SHARED, 3), 0);
		EXPECT_EQ(do_mmap(c.obj, c.f_offset, &task, c.pfn << 12, c.flags, 2), 0) << c.name;
		EXPECT_EQ(regions(),
			  (std::vector<region>{{c.pfn, c.pfn + 2, c.f_offset, c.obj}, {16, 19, 3, &file}}))
			<< c.name;
	}
}

TEST_F(mmap_test, anonymous_ranges_take_swap_pages_in_order_and_never_merge)
{
	// The stack's page and the page below it, then two pages from the stack's.
	const u32 below = TASK_STACK_BASE - PAGE, stack = TASK_STACK_BASE;
	const u32 s = stack >> PAGE_SHIFT;
	// The offset 99 is ignored: the range gets swap page 0, the next one free.
	EXPECT_EQ(do_mmap(nullptr, 99, &task, below, ANON, 1), 0);
	EXPECT_EQ(do_mmap(nullptr, 0, &task, stack, ANON, 1), 0);
	// Addresses, swap offsets, owner and flags all meet here, yet two records stay.
	EXPECT_EQ(regions(), (std::vector<region>{{s, s + 1, 1, &swap}, {s - 1, s, 0, &swap}}));
	EXPECT_EQ(swap.length, 2 * PAGE);

	// Refused for overlap: its swap page stays reserved.
	EXPECT_EQ(do_mmap(nullptr, 0, &task, stack, ANON, 2), -22);
	// Swap pages 2 and 3 were reserved before the overlap was found, so the length is 4 pages, or
	// 16384 bytes.
	EXPECT_EQ(swap.length, 4 * PAGE);
	char want[512];
	snprintf(want, sizeof want,
		 "Set up swapfile for anon vma @ pfn offset 0. Swap file size: 4096 bytes.\n"
		 "do_mmap: Mapping 0x%x - 0x%x\n"
		 "Set up swapfile for anon vma @ pfn offset 1. Swap file size: 8192 bytes.\n"
		 "do_mmap: Mapping 0x%x - 0x%x\n"
		 "Set up swapfile for anon vma @ pfn offset 2. Swap file size: 16384 bytes.\n"
		 "do_mmap: Mapping 0x%x - 0x%x\n"
		 "find_unmapped_area: VMAs overlap.\n",
		 below, stack, stack, stack + PAGE, stack, stack + 2 * PAGE);
	EXPECT_EQ(sim::console(), wire(want));
}

TEST_F(mmap_test, no_region_record_is_out_of_memory)
{
	// Both are needed: with the heap full but pages left, kmalloc could still grow to hold the
	// record.
	fill_heap();
	exhaust_pages();
	EXPECT_EQ(do_mmap(&file, 0, &task, TASK_IMAGE_BASE, SHARED, 1), -12);
	EXPECT_TRUE(list_empty(&task.vm_area_list));
}

TEST_F(mmap_test, broken_swap_requests_end_in_bug)
{
	// Two broken requests: no object without VMA_ANON, and a swap file whose length is not whole
	// pages. EXPECT_DEATH runs each call in a child process, so the task here stays unchanged.
	const std::string bug = bug_in("src/mmap.cc", "setup_vma_swap_file");
	EXPECT_DEATH(do_mmap(nullptr, 0, &task, TASK_STACK_BASE, SHARED, 1), bug);
	swap.length = 100;
	EXPECT_DEATH(do_mmap(nullptr, 0, &task, TASK_STACK_BASE, ANON, 1), bug);
}

} // namespace
