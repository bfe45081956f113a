// Exception messages on the twin: every kind stops its task after one line,
// the task's pages and later messages are left alone, and the other task
// goes on being served.
#include "fixture.h"

#include <q7lib/arch/message.h>
#include <q7lib/arch/syscalls.h>

using namespace pagerd_test;

namespace {

struct exception_case {
	const char *name; // the case's name in the test list
	u32 kind;
	const char *text;
	u32 pc, address, fsr;
};

// Each kind as the board raises it; the address is far for data aborts and
// the instruction's own for the rest. Kinds the kernel does not define
// read as unknown.
const exception_case CASES[] = {
	{"alignment", EXCEPTION_ALIGNMENT, "alignment fault", TASK_IMAGE_BASE + 0x64, TASK_STACK_BASE + 0xfea,
	 0x1},
	{"debug", EXCEPTION_DEBUG, "debug event", TASK_STACK_BASE + 0xff0, TASK_STACK_BASE + 0xff0, 0x2},
	{"external_abort", EXCEPTION_EXTERNAL_ABORT, "external abort", TASK_IMAGE_BASE + 0x100,
	 TASK_IMAGE_BASE + 0x2000, 0x8},
	{"domain", EXCEPTION_DOMAIN, "domain fault", TASK_IMAGE_BASE + 0x100, TASK_IMAGE_BASE + 0x2000, 0xb},
	{"undefined", EXCEPTION_UNDEFINED, "undefined instruction", TASK_IMAGE_BASE + 0x78,
	 TASK_IMAGE_BASE + 0x78, 0},
	{"unknown", EXCEPTION_UNKNOWN, "unknown exception", TASK_IMAGE_BASE + 0x100, TASK_IMAGE_BASE + 0x100,
	 0},
	{"kind_0", 0, "unknown exception", TASK_IMAGE_BASE + 0x100, TASK_IMAGE_BASE + 0x100, 0},
	{"kind_0x12345", 0x12345, "unknown exception", TASK_IMAGE_BASE + 0x100, TASK_IMAGE_BASE + 0x100, 0},
};

// The case as the test list shows it, in place of its bytes.
void PrintTo(const exception_case &c, std::ostream *os)
{
	*os << "kind " << c.kind << ", " << c.text;
}

struct exception_test : pager_test, ::testing::WithParamInterface<exception_case> {
	void SetUp() override
	{
		pager_test::SetUp();
		boot();
	}
};

std::string exception_line(int tid, const exception_case &c)
{
	char line[128];
	snprintf(line, sizeof line, "Exception, tid: %d, kind: %s, address: %x\n", tid, c.text, c.address);
	return line;
}

TEST_P(exception_test, stops_the_task_after_one_line_and_serves_the_next)
{
	const exception_case &c = GetParam();
	// Task 1 has written its stack page: an exception must leave it as it is.
	ASSERT_TRUE(sim::write(1, TASK_STACK_BASE + 0xff0, 0x5a));
	std::map<u32, u32> before = sim::ptes(1);
	u32 stack = frame(sim::pte(1, TASK_STACK_BASE + 0xff0));
	size_t calls = sim::calls().size();
	stop_seen stop;
	u8 at_stop = 0;
	sim::set_stop_hook([&](int t) {
		stop.tid = t;
		stop.ptes = sim::ptes(t);
		stop.free_pages = free_page_count();
		at_stop = *sim::phys(stack + 0xff0);
	});
	mark();

	sim::raise_exception(1, c.kind, c.pc, c.address, c.fsr);
	EXPECT_EQ(since_boot(), wire("INITTASK: Initiating ipc.\nINITTASK: Handling fault from 1.\n" +
				     exception_line(1, c) + stop_line(1, 1)));
	EXPECT_TRUE(sim::thread(1)->stopped);
	EXPECT_EQ(find_task(1)->state, TASK_STOPPED);
	// The receive and the stop: nothing mapped or taken before it, the
	// task's space as it was until then. Then its stack frame came back.
	ASSERT_GE(sim::calls().size(), calls + 2);
	EXPECT_EQ(sim::calls()[calls + 1].op, OP_THREAD_CONTROL);
	EXPECT_EQ(sim::calls()[calls + 1].args, (std::vector<u32>{THREAD_STOP, 1, 1}));
	for (size_t i = calls + 2; i < sim::calls().size(); i++)
		EXPECT_TRUE(sim::calls()[i].op == OP_UNMAP && sim::calls()[i].args[2] == 0)
			<< sim::op_name(sim::calls()[i].op);
	EXPECT_EQ(stop.ptes, before);
	EXPECT_EQ(at_stop, 0x5a);
	EXPECT_TRUE(sim::ptes(1).empty());
	EXPECT_EQ(record_of(stack)->count, -1);
	calls = sim::calls().size();

	// Later messages of the stopped task, of either kind, are ignored.
	mark();
	u32 fault[5] = {TASK_IMAGE_BASE, 0x100 | 0x7, TASK_IMAGE_BASE, 1, 0};
	sim::post(1, IPC_TAG_PAGE_FAULT, fault);
	handle_faults();
	u32 exc[5] = {c.pc, c.kind, c.address, 1, c.fsr};
	sim::post(1, IPC_TAG_EXCEPTION, exc);
	handle_faults();
	const std::string ignored = "INITTASK: Initiating ipc.\nINITTASK: Handling fault from 1.\n"
				    "INITTASK: Ignoring fault from stopped task 1.\n";
	EXPECT_EQ(since_boot(), wire(ignored + ignored));
	EXPECT_EQ(sim::calls().size(), calls + 2); // the two receives
	EXPECT_TRUE(sim::ptes(1).empty());

	// The other task is still served.
	EXPECT_TRUE(sim::fetch(2, TASK_IMAGE_BASE));
	EXPECT_FALSE(sim::thread(2)->stopped);
}

INSTANTIATE_TEST_SUITE_P(kinds, exception_test, ::testing::ValuesIn(CASES),
			 [](const ::testing::TestParamInfo<exception_case> &p) {
				 return std::string(p.param.name);
			 });

struct exception_from_no_task : pager_test {};

TEST_F(exception_from_no_task, is_reported_and_ignored)
{
	boot();
	// The kernel never names the pager or a thread it did not start; were
	// it to, nothing is stopped and the pager goes on.
	for (int tid : {0, 9, -1}) {
		mark();
		size_t calls = sim::calls().size();
		u32 mr[5] = {TASK_IMAGE_BASE, EXCEPTION_DEBUG, TASK_IMAGE_BASE, (u32)tid, 0x2};
		sim::post(tid, IPC_TAG_EXCEPTION, mr);
		handle_faults();
		EXPECT_EQ(since_boot(),
			  wire("INITTASK: Initiating ipc.\nINITTASK: Handling fault from " +
			       std::to_string(tid) + ".\n" +
			       refusal_line("Exception from unknown task", tid, TASK_IMAGE_BASE)))
			<< tid;
		EXPECT_EQ(sim::calls().size(), calls + 1) << tid; // the receive alone
	}
	EXPECT_FALSE(sim::thread(1)->stopped);
	EXPECT_FALSE(sim::thread(2)->stopped);
	EXPECT_EQ(find_task(1)->state, TASK_RUNNING);
	EXPECT_TRUE(sim::fetch(1, TASK_IMAGE_BASE));
}

} // namespace
