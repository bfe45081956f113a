// The twin refuses bad kernel calls as the board's kernel does: the table
// the bring-up pager runs on the board (bad_calls.h), run here on a twin set
// up as the bring-up pager leaves the board, and the pager's operations the
// hostile task tries (kept_calls.h).
#include <gtest/gtest.h>

#include "bad_calls.h"
#include "kept_calls.h"

#include <q7/arch/arm/v5/mm.h>
#include <sim/sim.h>

namespace {

using namespace bad_calls;

struct kcalls : ::testing::Test {
	page_bitmap buffer{};

	void SetUp() override
	{
		sim::reset();
		// As on the board, where the kernel's code fills frame 0x1000.
		sim::set_kernel_end(2 * PAGE_SIZE);
		// The pager's utcb, which its ipcs go through.
		ASSERT_EQ(q7_map((void *)0x01000000, (void *)UTCB_ADDRESS, 1, MAP_USR_RW, PAGER_TID), 0);
		ASSERT_EQ(q7_kmem_grant(GRANTED_PFN, GRANTED_PAGES), 0);
		task_ids ids = {-1, -1};
		ASSERT_EQ(q7_thread_control(THREAD_CREATE, &ids), 0);
		ASSERT_EQ(ids.tid, 1);
		ASSERT_EQ(q7_exchange_registers(TASK_BASE, TASK_SP, PAGER_TID, 1), 0);
		ASSERT_EQ(q7_thread_control(THREAD_RUN, &ids), 0);
	}
};

TEST_F(kcalls, the_pagers_bad_calls_get_the_boards_results_and_change_nothing)
{
	int made = 0;
	for (const call &c : calls) {
		if (c.buffer)
			continue; // the twin's pager buffers are host memory
		EXPECT_EQ(make(c, &buffer), c.result) << c.what;
		made++;
	}
	EXPECT_GT(made, 20);
	EXPECT_TRUE(sim::ptes(1).empty());
	EXPECT_TRUE(sim::sent().empty());
	const sim::thread_state *t = sim::thread(1);
	ASSERT_NE(t, nullptr);
	EXPECT_TRUE(t->running && !t->stopped);
	EXPECT_EQ(t->pc, TASK_BASE);
	EXPECT_EQ(sim::thread(42), nullptr);
}

TEST_F(kcalls, a_task_may_make_none_of_the_pagers_calls)
{
	sim::run_as(1);
	for (const call &c : calls) {
		if (c.op == IPC || c.op == UNBOUND)
			continue; // every thread's
		EXPECT_EQ(make(c, &buffer), E_PERM) << c.what;
	}
	// And every operation kept for the pager, as the board's hostile task
	// tries them.
	int tried = 0;
	kept_calls::try_each(&buffer, 1, [&](const char *what, int r) {
		EXPECT_EQ(r, E_PERM) << what;
		tried++;
	});
	EXPECT_GT(tried, 0);
	EXPECT_TRUE(sim::ptes(1).empty());
	EXPECT_EQ(sim::thread(2), nullptr);
	ASSERT_NE(sim::thread(1), nullptr);
	EXPECT_TRUE(sim::thread(1)->running && !sim::thread(1)->stopped);
}

// Each refusal above turns on its one bad argument: mended, the call goes
// through.
TEST_F(kcalls, the_same_calls_mended_are_made)
{
	EXPECT_EQ(q7_map((void *)FREE_FRAME, (void *)TASK_BASE, 1, MAP_USR_RW, 1), 0);
	EXPECT_EQ(sim::pte(1, TASK_BASE) & PTE_FRAME_MASK, FREE_FRAME);
	EXPECT_EQ(q7_map((void *)FREE_FRAME, (void *)(KIP_ADDRESS - PAGE_SIZE), 1, MAP_USR_RO, 1), 0);
	EXPECT_EQ(q7_unmap((void *)TASK_BASE, 1, 1), 0);
	EXPECT_EQ(sim::pte(1, TASK_BASE), 0u);
	EXPECT_EQ(q7_kread(KDATA_BOOTDESC_SIZE, &buffer), 0);
	EXPECT_EQ(q7_kmem_grant(GRANTED_PFN + GRANTED_PAGES, 4), 0);
	// The frames just granted are the kernel's now, and the first grant's too.
	EXPECT_EQ(q7_map((void *)((GRANTED_PFN + GRANTED_PAGES) << PAGE_SHIFT), (void *)TASK_BASE, 1,
			 MAP_USR_RW, 1),
		  E_INVAL);
	task_ids ids = {-1, -1};
	ASSERT_EQ(q7_thread_control(THREAD_CREATE, &ids), 0);
	EXPECT_EQ(q7_thread_control(THREAD_RUN, &ids), E_INVAL); // no registers yet
	EXPECT_EQ(q7_exchange_registers(TASK_BASE, TASK_SP, PAGER_TID, ids.tid), 0);
	EXPECT_EQ(q7_exchange_registers(TASK_BASE + 2, TASK_SP, PAGER_TID, ids.tid), E_INVAL);
	EXPECT_EQ(q7_exchange_registers(TASK_BASE, TASK_SP, ids.tid, ids.tid), E_INVAL); // its own pager
	EXPECT_EQ(q7_thread_control(THREAD_RUN, &ids), 0);
	ids.tid = 1;
	EXPECT_EQ(q7_thread_control(THREAD_STOP, &ids), 0);
	EXPECT_EQ(q7_thread_control(THREAD_STOP, &ids), E_INVAL); // stopped once for good
	EXPECT_EQ(q7_map((void *)FREE_FRAME, (void *)TASK_BASE, 1, MAP_USR_RW, 1), E_INVAL);
}

// Granted frames become the kernel's page tables: the grant takes every
// mapping of them out of every space, the pager's window included, and
// leaves the mappings of other frames.
TEST_F(kcalls, a_grant_unmaps_its_frames_everywhere)
{
	constexpr u32 G = 0x03000000; // two free frames, granted below
	u8 *window = (u8 *)(uintptr_t)PAGER_WINDOW;
	task_ids two = {-1, -1};
	ASSERT_EQ(q7_thread_control(THREAD_CREATE, &two), 0);
	ASSERT_EQ(q7_map((void *)G, (void *)TASK_BASE, 1, MAP_USR_RW, 1), 0);
	ASSERT_EQ(q7_map((void *)(G + PAGE_SIZE), (void *)(TASK_BASE + PAGE_SIZE), 1, MAP_USR_RO, 1), 0);
	ASSERT_EQ(q7_map((void *)FREE_FRAME, (void *)(TASK_BASE + 2 * PAGE_SIZE), 1, MAP_USR_RW, 1), 0);
	ASSERT_EQ(q7_map((void *)(G + PAGE_SIZE), (void *)TASK_BASE, 1, MAP_USR_RO, two.tid), 0);
	ASSERT_EQ(q7_map((void *)G, window + G, 2, MAP_USR_RW, PAGER_TID), 0);
	ASSERT_EQ(q7_map((void *)FREE_FRAME, window + FREE_FRAME, 1, MAP_USR_RW, PAGER_TID), 0);
	window[G + PAGE_SIZE] = 1;
	window[FREE_FRAME] = 2;

	ASSERT_EQ(q7_kmem_grant(G >> PAGE_SHIFT, 2), 0);
	EXPECT_EQ(sim::ptes(1).size(), 1u);
	EXPECT_EQ(sim::pte(1, TASK_BASE + 2 * PAGE_SIZE) & PTE_FRAME_MASK, FREE_FRAME);
	EXPECT_TRUE(sim::ptes(two.tid).empty());
	EXPECT_EQ(window[FREE_FRAME], 2);
	EXPECT_DEATH((void)*(volatile u8 *)&window[G + PAGE_SIZE], "");
	EXPECT_DEATH((void)*(volatile u8 *)&window[G], "");
	EXPECT_EQ(*sim::phys(G + PAGE_SIZE), 1); // the frame's bytes are left as they were
}

} // namespace
