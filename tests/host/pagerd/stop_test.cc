// Stopping a task on the twin: what it alone held goes back to the page
// allocator and the heap, what other tasks hold stays theirs.
#include "fixture.h"

#include <q7lib/arch/syscalls.h>

using namespace pagerd_test;

namespace {

// Images 1 and 2 of 3 MiB each, more than the small boards below can serve.
constexpr u32 BIG = 768;
const std::vector<image> BIG_IMAGES = {
	{0x208000, 0x213260}, {0x218000, 0x218000 + BIG *PAGE}, {0x520000, 0x520000 + BIG *PAGE}};
constexpr u32 BIG_USED = 0x820;

struct stop_test : pager_test {
	void boot_big(u32 spare)
	{
		u32 total = BIG_USED;
		while ((int)(total - BIG_USED) - (int)((total * sizeof(page) + PAGE - 1) / PAGE) <
		       (int)range_leaving(spare))
			total++;
		board(BIG_IMAGES, total, BIG_USED);
		ASSERT_EQ(initialise(), 0) << sim::console();
		mark();
	}

	// Stores into the image pages of task tid in turn until one is refused;
	// the pages served.
	u32 store_until_refused(int tid)
	{
		u32 n = 0;
		while (n < BIG && sim::write(tid, TASK_IMAGE_BASE + n * PAGE, (u8)n))
			n++;
		return n;
	}
};

// The stop that the old pager never made good: a task that took every frame
// is stopped, and the next task gets at least as many. The hog gets all but
// the pages of the allocator's records for it (one per 167 pages), and the
// stop gives back both: every page free at start-up is free again.
TEST_F(stop_test, a_hogs_frames_serve_the_next_task)
{
	boot_big(600);
	u32 taken = store_until_refused(1);
	ASSERT_LT(taken, BIG);
	EXPECT_GE(taken, 600u - 600u / 167 - 1);
	ASSERT_TRUE(sim::thread(1)->stopped);
	ASSERT_FALSE(sim::has_space(1));
	std::string out = since_boot();
	size_t line = out.find(wire("INITTASK: Task 1 stopped, "));
	ASSERT_NE(line, std::string::npos) << out;
	EXPECT_EQ(out.substr(line), wire(stop_line(1, 600)));
	EXPECT_EQ(free_page_count(), 600);
	EXPECT_TRUE(list_empty(&::initdata.memfile[1].page_cache_list));

	u32 got = 0;
	for (; got < taken; got++)
		ASSERT_TRUE(sim::write(2, TASK_IMAGE_BASE + got * PAGE, 1)) << got;
	EXPECT_FALSE(sim::thread(2)->stopped);
}

// Frames that only look shared: two tasks map the same image, each gets
// frames of its own, and the stop of one leaves the other's alone. The zero
// page loses only the stopped task's references.
TEST_F(stop_test, another_tasks_frames_of_the_same_image_stay)
{
	boot_big(600);
	tcb *t2 = find_task(2);
	ASSERT_EQ(do_mmap(&::initdata.memfile[1], 0, t2, FREE_ADDRESS, VM_READ | VM_WRITE, 4), 0);
	u8 v;
	for (u32 i = 0; i < 4; i++) {
		ASSERT_TRUE(sim::write(1, TASK_IMAGE_BASE + i * PAGE, 0x11));
		ASSERT_TRUE(sim::write(2, FREE_ADDRESS + i * PAGE, 0x22));
	}
	ASSERT_TRUE(sim::read(1, TASK_STACK_BASE, &v));
	ASSERT_TRUE(sim::read(1, UTCB_ADDRESS, &v));
	ASSERT_TRUE(sim::read(2, TASK_STACK_BASE, &v));
	u32 zp = zero_page_address();
	ASSERT_EQ(record_of(zp)->count, 3);
	auto theirs = sim::ptes(2);
	int heap_before = 0;
	for (km_area &a : list_entries(&km_area_start, &km_area::list))
		heap_before += a.used;

	mark();
	stop_task(find_task(1));
	EXPECT_EQ(since_boot(), wire(stop_line(1, 4)));
	EXPECT_EQ(record_of(zp)->count, 1);
	EXPECT_TRUE(sim::ptes(1).empty());
	EXPECT_EQ(sim::ptes(2), theirs);
	EXPECT_EQ(list_length(&::initdata.memfile[1].page_cache_list), 4);
	for (u32 i = 0; i < 4; i++) {
		u32 f = frame(theirs[(FREE_ADDRESS >> PAGE_SHIFT) + i]);
		EXPECT_EQ(record_of(f)->holder, 2);
		EXPECT_EQ(record_of(f)->count, 0);
		EXPECT_EQ(*sim::phys(f), 0x22);
		EXPECT_EQ(*sim::phys(f + 1), image_byte(1, i * PAGE + 1));
	}
	// Task 1's region records and its swap file went back; its tcb
	// stays for the messages still to come.
	int heap_after = 0;
	for (km_area &a : list_entries(&km_area_start, &km_area::list))
		heap_after += a.used;
	EXPECT_EQ(heap_after, heap_before - (START_REGIONS + 1));
	EXPECT_TRUE(list_empty(&find_task(1)->vm_area_list));
	EXPECT_EQ(find_task(1)->swap_file, nullptr);

	// The kernel takes nothing more into the stopped task's space.
	EXPECT_EQ(q7_map((void *)(uintptr_t)frame(theirs[FREE_ADDRESS >> PAGE_SHIFT]),
			 (void *)TASK_IMAGE_BASE, 1, MAP_USR_RO, 1),
		  -22);
	EXPECT_TRUE(sim::ptes(1).empty());
}

// A stop the kernel refuses leaves the task's space standing: its frames
// must stay its own, or another task would get them while it still maps them.
TEST_F(stop_test, a_stop_the_kernel_refuses_keeps_everything)
{
	boot_big(600);
	ASSERT_TRUE(sim::write(1, TASK_IMAGE_BASE, 1));
	ASSERT_TRUE(sim::write(1, TASK_STACK_BASE, 1));
	int free_before = free_page_count();
	auto mine = sim::ptes(1);
	mark();
	sim::fail_call(OP_THREAD_CONTROL, 0, -22);
	stop_task(find_task(1));
	EXPECT_EQ(since_boot(), wire("INITTASK: Task 1 not stopped (-22), its pages kept.\n"));
	EXPECT_EQ(find_task(1)->state, TASK_STOPPED);
	EXPECT_EQ(free_page_count(), free_before);
	EXPECT_EQ(sim::ptes(1), mine);
	EXPECT_EQ(list_length(&find_task(1)->swap_file->page_cache_list), 1);
	EXPECT_EQ(list_length(&::initdata.memfile[1].page_cache_list), 1);
}

// The line the pager prints when it stops a hog for another task.
std::string over_share_line(int hog, u32 pages, int for_tid)
{
	return "INITTASK: Task " + std::to_string(hog) + " holds " + std::to_string(pages) +
	       " pages, over its share; stopped for task " + std::to_string(for_tid) + ".\n";
}

// Two tasks on a board with 41 free frames take pages, the test takes every
// frame left, as the pager's own records and heap would, and task 2 faults
// once more. The shares are what the tasks hold, less the one frame a
// refusal may leave, over two: task 2 is served at task 1's expense only
// when it is within its share and task 1 is not.
struct exhaustion_case {
	u32 pages1, pages2;
	bool hog_stopped;
};

TEST_F(stop_test, at_exhaustion_only_a_hog_over_its_share_is_stopped_for_another)
{
	const exhaustion_case cases[] = {
		{30, 0, true},	 // the classic hog: task 2 is served
		{21, 20, true},	 // task 2 at its share exactly
		{20, 15, true},	 // the frames not the tasks' leave shares of 17
		{20, 21, false}, // task 2 over by one: refused, task 1 keeps all
		{5, 21, false},	 // task 2 far over
	};
	for (const exhaustion_case &c : cases) {
		SCOPED_TRACE(std::to_string(c.pages1) + " and " + std::to_string(c.pages2) + " pages");
		sim::reset();
		sim::set_pager_turn(handle_faults);
		boot_big(41);
		ASSERT_EQ(free_page_count(), 41);
		for (u32 i = 0; i < c.pages1; i++)
			ASSERT_TRUE(sim::write(1, TASK_IMAGE_BASE + i * PAGE, 1));
		for (u32 i = 0; i < c.pages2; i++)
			ASSERT_TRUE(sim::write(2, TASK_IMAGE_BASE + i * PAGE, 2));
		ASSERT_EQ(find_task(1)->frames, c.pages1);
		ASSERT_EQ(find_task(2)->frames, c.pages2);
		exhaust_pages();

		mark();
		u32 a = TASK_IMAGE_BASE + c.pages2 * PAGE;
		bool served = sim::write(2, a, 2);
		std::string turn = "INITTASK: Initiating ipc.\nINITTASK: Handling fault from 2.\n";
		if (c.hog_stopped) {
			EXPECT_TRUE(served);
			// Task 1's frames come back before task 2 takes one of them.
			std::string back = std::to_string(c.pages1);
			EXPECT_EQ(since_boot().substr(
					  0, since_boot().find(wire("INITTASK: Initiating ipc.\n"), 1)),
				  wire(turn + over_share_line(1, c.pages1, 2) + "INITTASK: Task 1 stopped, " +
				       back + " pages given back, " + back + " free.\n"));
			EXPECT_TRUE(sim::thread(1)->stopped);
			EXPECT_EQ(find_task(1)->frames, 0u);
			EXPECT_EQ(find_task(2)->frames, c.pages2 + 1);
		} else {
			EXPECT_FALSE(served);
			EXPECT_EQ(since_boot(), wire(turn + refusal_line("No memory to serve fault", 2, a) +
						     stop_line(2, (int)c.pages2)));
			EXPECT_FALSE(sim::thread(1)->stopped);
			EXPECT_EQ(find_task(1)->frames, c.pages1);
		}
	}
}

} // namespace
