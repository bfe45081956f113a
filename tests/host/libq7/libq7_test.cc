// The binding library on the twin: vector binding, message registers, the
// window helpers and the ipc register convention.
#include <gtest/gtest.h>

#include <q7lib/arch/message.h>
#include <q7lib/arch/syscalls.h>
#include <sim/sim.h>

#include <cstring>

namespace {

struct libq7 : ::testing::Test {
	void SetUp() override
	{
		sim::reset();
		// Back the thread's utcb with a page, as the pager does at start-up.
		ASSERT_EQ(q7_map((void *)0x5000, (void *)UTCB_ADDRESS, 1, MAP_USR_RW, 0), 0);
	}
	utcb *u() { return (utcb *)(uintptr_t)UTCB_ADDRESS; }
};

TEST_F(libq7, init_binds_every_slot_from_its_own_kip_field)
{
	struct kip *k = (struct kip *)(uintptr_t)KIP_ADDRESS;
	// Members, not addresses: the record is packed.
	struct binding {
		u32 kip::*field;
		void **slot;
	};
	const binding bound[] = {
#define X(name, ...) {&kip::name, (void **)&__q7_##name},
		Q7_OPS(X) Q7_USER_CODE(X)
#undef X
	};
	u32 kip::*const unbound[] = {
#define X(name, ID) &kip::name,
		Q7_UNBOUND(X)
#undef X
	};
	// Distinct values show a slot bound from the wrong field.
	const u32 n = sizeof(bound) / sizeof(bound[0]);
	for (u32 i = 0; i < n; i++)
		k->*bound[i].field = 0x1000 + i * 4;
	for (u32 kip::*f : unbound)
		k->*f = 0xbad;
	__q7_init();
	EXPECT_EQ((uintptr_t)kip, KIP_ADDRESS);
	for (u32 i = 0; i < n; i++)
		EXPECT_EQ((u32)(uintptr_t)*bound[i].slot, 0x1000 + i * 4) << "slot " << i;
	sim::reset(); // put the twin's operations back
}

TEST_F(libq7, kernel_interface_is_fixed_and_writes_nothing)
{
	unsigned int v = 11, f = 22, id = 33;
	EXPECT_EQ(q7_kernel_interface(&v, &f, &id), (void *)(uintptr_t)KIP_ADDRESS);
	EXPECT_EQ(q7_kernel_interface(nullptr, nullptr, nullptr), (void *)(uintptr_t)KIP_ADDRESS);
	EXPECT_EQ(v, 11u);
	EXPECT_EQ(f, 22u);
	EXPECT_EQ(id, 33u);
}

TEST_F(libq7, message_registers_live_in_the_current_utcb)
{
	for (unsigned i = 0; i < 6; i++)
		write_mr(0x100 + i, i);
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(u()->mr[i], 0x100u + i);
		EXPECT_EQ(read_mr(i), 0x100u + i);
	}
	// The utcb address is read anew at every access.
	EXPECT_EQ(__Q7_ARM_Utcb(), u());
}

TEST_F(libq7, map_helpers_use_the_window_and_the_own_id)
{
	sim::calls().clear();
	EXPECT_EQ(q7_map_helper((void *)0x3000, 2), (void *)(PAGER_WINDOW + 0x3000));
	EXPECT_EQ(q7_unmap_helper((void *)(PAGER_WINDOW + 0x3000), 2), (void *)0x3000);
	auto &c = sim::calls();
	ASSERT_EQ(c.size(), 2u);
	EXPECT_EQ(c[0].op, OP_MAP);
	EXPECT_EQ(c[0].args, (std::vector<u32>{0x3000, PAGER_WINDOW + 0x3000, 2, MAP_USR_RW, 0}));
	EXPECT_EQ(c[1].op, OP_UNMAP);
	EXPECT_EQ(c[1].args, (std::vector<u32>{PAGER_WINDOW + 0x3000, 2, 0}));
	EXPECT_EQ(self_tid(), 0);
	sim::run_as(3);
	EXPECT_EQ(self_tid(), 3);
}

TEST_F(libq7, receive_leaves_all_six_registers_as_handed_back)
{
	const u32 payload[5] = {11, 22, 33, 44, 55};
	for (unsigned i = 0; i < 6; i++)
		write_mr(0xdead0000 + i, i);
	sim::post(4, 7, payload);
	EXPECT_EQ(q7_ipc(TID_NONE, TID_ANY, 0), 0);
	EXPECT_EQ(read_mr(0), 7u);
	for (int i = 1; i < 6; i++)
		EXPECT_EQ(read_mr(i), payload[i - 1]);
}

TEST_F(libq7, send_takes_its_tag_from_the_argument_not_register_0)
{
	sim::run_as(1); // a task, to its pager
	write_mr(0x55, 0);
	for (unsigned i = 1; i < 6; i++)
		write_mr(i * 10, i);
	q7_ipc(0, TID_NONE, IPC_TAG_SYNC);
	ASSERT_EQ(sim::sent().size(), 1u);
	const sim::sent_msg &m = sim::sent()[0];
	EXPECT_EQ(m.to, 0);
	EXPECT_EQ(m.mr[0], (u32)IPC_TAG_SYNC);
	for (int i = 1; i < 6; i++)
		EXPECT_EQ(m.mr[i], (u32)i * 10);
	// What the kernel handed back after a send-only call is in mr[0..5] too.
	EXPECT_EQ(read_mr(0), (u32)IPC_TAG_SYNC);
}

} // namespace
