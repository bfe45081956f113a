// A task's requests about itself on the twin: a new end for its heap, and
// its own end. The pager acts on the sender the kernel names; every request
// is checked, a bad one refused with one line and nothing changed.
#include "fixture.h"

#include <q7lib/arch/syscalls.h>

using namespace pagerd_test;

namespace {

constexpr u32 BASE = TASK_HEAP_BASE;

struct heap_test : pager_test {
	void SetUp() override
	{
		pager_test::SetUp();
		boot();
	}

	// One message from `from`, and the pager's turn on it; the console it left.
	std::string request(int from, u32 tag, u32 mr1, u32 mr2 = 0)
	{
		const u32 mr[5] = {mr1, mr2, 0, 0, 0};
		mark();
		sim::post(from, tag, mr);
		handle_faults();
		return since_boot();
	}
	std::string heap_end(int from, u32 end) { return request(from, IPC_TAG_HEAP, end); }

	const tcb *task(int tid) { return find_task(tid); }
};

std::string pager_lines(const std::string &lines)
{
	return wire("INITTASK: Initiating ipc.\n" + lines);
}

std::string refused(int tid, u32 end, const char *why)
{
	char line[128];
	snprintf(line, sizeof line, "INITTASK: Heap request from task %d refused: end 0x%x %s.\n", tid, end, why);
	return pager_lines(line);
}

// Every bad request refused with its line: the task goes on, its heap as it
// was (here: four pages, the first holding a byte), and nothing else is
// mapped, stopped or given back.
TEST_F(heap_test, bad_requests_are_refused_with_a_line)
{
	// A region of the task's own just above a heap of 8 pages.
	ASSERT_EQ(do_mmap(nullptr, 0, find_task(1), BASE + 8 * PAGE, VM_READ | VM_WRITE | VMA_ANON, 1), 0);
	ASSERT_EQ(heap_end(1, BASE + 4 * PAGE), pager_lines(""));
	ASSERT_TRUE(sim::write(1, BASE, 0x5a));
	struct bad {
		const char *name;
		u32 end;
		const char *why;
	};
	const bad cases[] = {
		{"misaligned", BASE + 4 * PAGE + 100, "is not page-aligned"},
		{"below the base: shrinking below zero", BASE - PAGE, "lies below the heap's base"},
		{"far below the base", 0, "lies below the heap's base"},
		{"past the limit", TASK_HEAP_LIMIT + PAGE, "lies past the heap's limit"},
		{"into the stack", TASK_STACK_TOP, "lies past the heap's limit"},
		{"over another region", BASE + 9 * PAGE, "overlaps another region"},
	};
	const int frames = (int)task(1)->frames, free_pages = free_page_count();
	for (const bad &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(heap_end(1, c.end), refused(1, c.end, c.why));
		EXPECT_EQ(task(1)->state, TASK_RUNNING);
	}
	EXPECT_EQ((int)task(1)->frames, frames);
	EXPECT_EQ(free_page_count(), free_pages);
	u8 b = 0;
	EXPECT_TRUE(sim::read(1, BASE, &b));
	EXPECT_EQ(b, 0x5a);
	EXPECT_TRUE(sim::write(1, BASE + 3 * PAGE, 1));
	mark();
	EXPECT_FALSE(sim::write(1, BASE + 4 * PAGE, 1, 1)) << "the heap still ends at 4 pages";
	EXPECT_NE(since_boot().find("Illegal access"), std::string::npos);
	// Just up to the other region is good.
	sim::reset();
	SetUp();
	ASSERT_EQ(do_mmap(nullptr, 0, find_task(1), BASE + 8 * PAGE, VM_READ | VM_WRITE | VMA_ANON, 1), 0);
	EXPECT_EQ(heap_end(1, BASE + 8 * PAGE), pager_lines(""));
}

// The first request records the heap: its pages are anonymous, zero, one
// frame each once written and counted in the task's share; before it, or in
// another task, the range is no region at all.
TEST_F(heap_test, the_sender_gets_the_heap)
{
	EXPECT_FALSE(sim::write(1, BASE, 1, 1)) << "no heap before a request";
	sim::reset();
	SetUp();
	ASSERT_EQ(heap_end(1, BASE + 2 * PAGE), pager_lines(""));
	mark();
	EXPECT_FALSE(sim::write(2, BASE, 1, 1)) << "task 1's heap is not task 2's";
	EXPECT_EQ(task(2)->state, TASK_STOPPED);
	u8 b = 0xff;
	ASSERT_TRUE(sim::read(1, BASE + PAGE + 7, &b));
	EXPECT_EQ(b, 0);
	const int frames = (int)task(1)->frames, free_pages = free_page_count();
	ASSERT_TRUE(sim::write(1, BASE + PAGE, 9));
	EXPECT_EQ((int)task(1)->frames, frames + 1);
	EXPECT_EQ(free_page_count(), free_pages - 1);
}

// Lowering the end takes the pages above it out of the task's space and
// gives their frames back, uncounted; grown again, they are fresh zeros.
TEST_F(heap_test, a_lowered_end_gives_the_pages_back)
{
	ASSERT_EQ(heap_end(1, BASE + 8 * PAGE), pager_lines(""));
	for (u32 p = 0; p < 8; p++)
		ASSERT_TRUE(sim::write(1, BASE + p * PAGE, (u8)(p + 1)));
	const int frames = (int)task(1)->frames, free_pages = free_page_count();
	ASSERT_EQ(heap_end(1, BASE + 2 * PAGE), pager_lines(""));
	EXPECT_EQ((int)task(1)->frames, frames - 6);
	EXPECT_EQ(free_page_count(), free_pages + 6);
	for (u32 p = 0; p < 8; p++)
		EXPECT_EQ(sim::pte(1, BASE + p * PAGE) != 0, p < 2) << "page " << p;
	u8 b = 0;
	ASSERT_TRUE(sim::read(1, BASE + PAGE, &b));
	EXPECT_EQ(b, 2);
	mark();
	EXPECT_FALSE(sim::read(1, BASE + 2 * PAGE, &b, 1));
	ASSERT_EQ(task(1)->state, TASK_STOPPED);

	// Down to nothing and up again, in task 2.
	ASSERT_EQ(heap_end(2, BASE + PAGE), pager_lines(""));
	ASSERT_TRUE(sim::write(2, BASE, 0x77));
	ASSERT_EQ(heap_end(2, BASE), pager_lines(""));
	ASSERT_EQ(heap_end(2, BASE + PAGE), pager_lines(""));
	ASSERT_TRUE(sim::read(2, BASE, &b));
	EXPECT_EQ(b, 0);
}

// No request of a stopped or unknown task is served.
TEST_F(heap_test, requests_of_stopped_and_unknown_tasks_are_ignored)
{
	sim::raise_exception(2, EXCEPTION_DEBUG, TASK_IMAGE_BASE, TASK_IMAGE_BASE, 0);
	ASSERT_EQ(task(2)->state, TASK_STOPPED);
	EXPECT_EQ(heap_end(2, BASE + PAGE), pager_lines("INITTASK: Heap request from stopped task 2 ignored.\n"));
	EXPECT_EQ(request(2, IPC_TAG_EXIT, 0), pager_lines("INITTASK: Exit from stopped task 2 ignored.\n"));
	EXPECT_EQ(heap_end(9, BASE + PAGE), pager_lines("INITTASK: Heap request from unknown task 9 ignored.\n"));
	EXPECT_EQ(request(9, IPC_TAG_EXIT, 0), pager_lines("INITTASK: Exit from unknown task 9 ignored.\n"));
}

// A task's end: one line saying how, then the usual stop, everything it
// held given back, its heap's frames too.
TEST_F(heap_test, exit_and_abort_stop_the_sender)
{
	ASSERT_EQ(heap_end(1, BASE + 4 * PAGE), pager_lines(""));
	for (u32 p = 0; p < 4; p++)
		ASSERT_TRUE(sim::write(1, BASE + p * PAGE, 1));
	ASSERT_TRUE(sim::write(1, TASK_STACK_BASE, 1));
	const int given = (int)task(1)->frames, free_pages = free_page_count();
	const std::string out = request(1, IPC_TAG_EXIT, 3, EXIT_HOW_EXIT);
	EXPECT_EQ(out, pager_lines("INITTASK: Task 1 exited with status 3.\n") + wire(stop_line(1, given)));
	EXPECT_EQ(free_page_count(), free_pages + given);
	EXPECT_TRUE(sim::thread(1)->stopped);
	EXPECT_EQ(task(2)->state, TASK_RUNNING);

	EXPECT_EQ(request(2, IPC_TAG_EXIT, 0, EXIT_HOW_ABORT),
		  pager_lines("INITTASK: Task 2 aborted.\n") + wire(stop_line(2, 0)));
	EXPECT_TRUE(sim::thread(2)->stopped);
}

} // namespace
