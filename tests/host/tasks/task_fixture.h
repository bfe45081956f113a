// A test task on the twin: it runs as thread `tid` with its utcb backed.
#pragma once

#include <gtest/gtest.h>

#include <q7lib/arch/syscalls.h>
#include <sim/sim.h>

struct task_fixture : ::testing::Test {
	void SetUp() override
	{
		sim::reset();
		ASSERT_EQ(q7_map((void *)0x5000, (void *)UTCB_ADDRESS, 1, MAP_USR_RW, 0), 0);
		sim::run_as(1);
	}
};
