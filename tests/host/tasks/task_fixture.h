// A test task on the twin: it runs as thread 1 with its utcb backed, and
// its partner, thread 2, exists.
#pragma once

#include <gtest/gtest.h>

#include <q7lib/arch/syscalls.h>
#include <sim/sim.h>

struct task_fixture : ::testing::Test {
	void SetUp() override
	{
		sim::reset();
		ASSERT_EQ(q7_map((void *)0x5000, (void *)UTCB_ADDRESS, 1, MAP_USR_RW, 0), 0);
		for (int tid = 1; tid <= 2; tid++) {
			task_ids ids = {-1, -1};
			ASSERT_EQ(q7_thread_control(THREAD_CREATE, &ids), 0);
			ASSERT_EQ(ids.tid, tid);
		}
		sim::run_as(1);
	}
};
