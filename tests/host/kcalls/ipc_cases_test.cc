// Stops and the ipcs that wait on the stopped thread: the cases the
// bring-up's ipc tasks play on the board (ipc_cases.h), every one played
// here by scripted threads of the twin.
#include <gtest/gtest.h>

#include "ipc_cases.h"

#include <sim/sim.h>

namespace ipc_cases {
void PrintTo(const ipc_case &c, std::ostream *os)
{
	*os << c.what;
}
} // namespace ipc_cases

namespace {

using namespace ipc_cases;

constexpr q7id_t WAITER = 1, OTHER_TID = 2, STOPPED_TID = 3;
constexpr u32 PAYLOAD[5] = {11, 22, 33, 44, 55};

struct ipc_stop : ::testing::TestWithParam<ipc_case> {
	void SetUp() override
	{
		sim::reset();
		// The pager's own utcb, for its send below.
		ASSERT_EQ(q7_map((void *)0x5000, (void *)UTCB_ADDRESS, 1, MAP_USR_RW, PAGER_TID), 0);
		for (q7id_t tid = WAITER; tid <= STOPPED_TID; tid++) {
			task_ids ids = {-1, -1};
			ASSERT_EQ(q7_thread_control(THREAD_CREATE, &ids), 0);
			ASSERT_EQ(q7_exchange_registers(TASK_IMAGE_BASE, TASK_STACK_BASE + 0xff8, PAGER_TID,
							tid),
				  0);
			ASSERT_EQ(q7_thread_control(THREAD_RUN, &ids), 0);
		}
	}
	void stop(q7id_t tid)
	{
		task_ids ids = {tid, tid};
		ASSERT_EQ(q7_thread_control(THREAD_STOP, &ids), 0);
	}
	const sim::thread_state &t(q7id_t tid) { return *sim::thread(tid); }
};

TEST_P(ipc_stop, the_waiters_call_ends_as_on_the_board)
{
	const ipc_case &c = GetParam();
	const q7id_t to = tid_of(c.to, OTHER_TID, STOPPED_TID), from = tid_of(c.from, OTHER_TID, STOPPED_TID);
	if (c.stop == BEFORE)
		stop(STOPPED_TID);
	sim::ipc(WAITER, to, from, IPC_TAG_PING, PAYLOAD);
	if (c.stop == BEFORE) {
		EXPECT_EQ(t(WAITER).ipc, sim::IPC_DONE);
	} else {
		if (c.taken) {
			sim::ipc(to, TID_NONE, WAITER, 0);
			ASSERT_EQ(t(to).ipc, sim::IPC_DONE);
			EXPECT_EQ(t(to).received[0], (u32)IPC_TAG_PING);
			EXPECT_EQ(t(to).received[5], PAYLOAD[4]);
		}
		EXPECT_EQ(t(WAITER).ipc, c.taken || c.to == NOBODY ? sim::IPC_RECEIVING : sim::IPC_SENDING);
		stop(STOPPED_TID);
	}
	if (c.result != 0) {
		EXPECT_EQ(t(WAITER).ipc, sim::IPC_DONE);
		EXPECT_EQ(t(WAITER).ipc_result, c.result);
	} else {
		// Waits on, and takes the next message.
		ASSERT_EQ(t(WAITER).ipc, sim::IPC_RECEIVING);
		EXPECT_EQ(q7_ipc(WAITER, TID_NONE, IPC_TAG_SYNC), 0);
		EXPECT_EQ(t(WAITER).ipc, sim::IPC_DONE);
		EXPECT_EQ(t(WAITER).ipc_result, 0);
		EXPECT_EQ(t(WAITER).received[0], (u32)IPC_TAG_SYNC);
	}
	// A send refused or taken back never arrives.
	if (c.to == OTHER && !c.taken) {
		sim::ipc(OTHER_TID, TID_NONE, TID_ANY, 0);
		EXPECT_EQ(t(OTHER_TID).ipc, sim::IPC_RECEIVING);
	}
}

INSTANTIATE_TEST_SUITE_P(cases, ipc_stop, ::testing::ValuesIn(cases),
			 [](const ::testing::TestParamInfo<ipc_case> &p) {
				 std::string n = p.param.what;
				 for (char &ch : n)
					 if (!isalnum((unsigned char)ch))
						 ch = '_';
				 return n;
			 });

} // namespace
