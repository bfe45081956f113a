/*
 * Runs the IPC test task's main, ping and pong as thread 1 on the simulated kernel, judging each
 * by its console text and the messages it sent.
 */
#include "task_fixture.h"

#include <pingpong.h>
#include <q7lib/arch/message.h>

int ipctest_main(void);

using ipctest = task_fixture;

TEST_F(ipctest, main_syncs_and_never_plays_ping_pong)
{
	ipctest_main();
	EXPECT_EQ(sim::console(), "Going to wait till pager finishes dumping.\n\r"
				  "Pager synced with us.\n\r");
	// Fatal on a wrong count, because the next check indexes the first message.
	ASSERT_EQ(sim::sent().size(), 1u);
	EXPECT_EQ(sim::sent()[0].mr[0], (u32)IPC_TAG_SYNC);
}

TEST_F(ipctest, ping_sends_one_to_five_tagged_ping)
{
	ping(2);
	EXPECT_EQ(sim::console(), "(1) Sending to (2)\n\rMessage sent.\n\r");
	ASSERT_EQ(sim::sent().size(), 1u);
	const sim::sent_msg &m = sim::sent()[0];
	EXPECT_EQ(m.to, 2);
	EXPECT_EQ(m.mr[0], (u32)IPC_TAG_PING);
	for (int i = 1; i <= 5; i++)
		EXPECT_EQ(m.mr[i], (u32)i);
}

TEST_F(ipctest, pong_prints_the_five_values_whatever_the_tag)
{
	const u32 values[5] = {1, 2, 3, 4, 5};
	// Posted before the call, since no partner runs here to send while pong receives.
	sim::post(2, 77, values);
	pong(2);
	EXPECT_EQ(sim::console(), "(1) Receiving from (2)\n\rMessage received:\n\r 1, 2, 3, 4, 5,\n\r");
	EXPECT_TRUE(sim::sent().empty());
}
