/*
 * Runs synctest_main once as thread 1 and checks its console text, its single sync message to
 * thread 0 and that nothing stays pending.
 */
#include "task_fixture.h"

#include <q7lib/arch/message.h>

int synctest_main(void);

using synctest = task_fixture;

TEST_F(synctest, announces_itself_to_the_pager_between_its_two_lines)
{
	synctest_main();
	EXPECT_EQ(sim::console(), "Going to wait till pager finishes dumping.\n\r"
				  "Pager synced with us.\n\r");
	ASSERT_EQ(sim::sent().size(), 1u);
	EXPECT_EQ(sim::sent()[0].to, 0);
	EXPECT_EQ(sim::sent()[0].mr[0], (u32)IPC_TAG_SYNC);
	EXPECT_EQ(sim::pending(), 0u);
}
