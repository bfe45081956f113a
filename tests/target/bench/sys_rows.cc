// The system rows: an IPC round trip with the partner task (thread 2), and
// the pager's turn for each kind of fault the board's pager serves this
// task, timed from the faulting access to its completion (the kernel's
// delivery of the fault message, the pager's turn and the task's
// resumption), with and without the pager's two console lines.
//
// A private copy of an image page is not among them: the pager maps no
// private region for a task on the board, so no task can take that fault.
#include "bench.h"

#include <q7lib/arch/message.h>
#include <q7lib/arch/syscalls.h>
#include <q7lib/arch/utcb.h>
#include <stdio.h>

namespace {

constexpr q7id_t PARTNER = 2; // tests/target/bench/partner.cc
constexpr int IMAGE_PAGES = 4;

// Pages of the bench image itself (initialised, so in the image file) that
// nothing touches before the fault rows: each is read once (the first fetch
// of an image page, mapped read-only) and then written once (a store to a
// read-only page of the image, which the pager maps shared).
alignas(4096) volatile u8 image_pages[IMAGE_PAGES][4096] = {{1}, {2}, {3}, {4}};

using bench::once;

u32 min(u32 a, u32 b)
{
	return a < b ? a : b;
}

// The pager's two lines for a fault of this task, printed here by the same
// library to the same console: what they cost the pager's turn.
u32 pager_lines()
{
	return bench::cost([] {
		printf("INITTASK: Handling fault from %d.\n", 1);
		printf("INITTASK: Initiating ipc.\n");
	});
}

// A fault case's two rows: as the pager serves it, and without the cost of
// the pager's two lines.
struct fault_case {
	const char *label, *quiet_label;
};

void fault_rows(const fault_case &c, u32 with_lines, u32 lines)
{
	bench::row(c.label, with_lines);
	bench::row(c.quiet_label, with_lines - lines);
}

#define FAULT_CASE(what) \
	fault_case \
	{ \
		"fault: " what, "fault: " what ", no console lines" \
	}

} // namespace

namespace bench {

void sys_rows()
{
	const u32 lines = pager_lines();

	u32 fetch = ~0u, shared_store = ~0u;
	bool same = true;
	for (int k = 0; k < IMAGE_PAGES; k++) {
		u8 v = 0;
		fetch = min(fetch, once([&] { v = image_pages[k][0]; }));
		shared_store = min(shared_store, once([&] { image_pages[k][0] = (u8)(v + 10); }));
		same = same && v == k + 1 && image_pages[k][0] == k + 11;
	}
	// The task's message page is its one anonymous page untouched so far:
	// first read (the shared page of zeros), then written (a fresh frame).
	// One page, so one run each; its read also makes the kernel's page
	// table for that megabyte of the task's space.
	volatile u32 *mr = &__Q7_ARM_Utcb()->mr[1];
	u32 got = 1;
	const u32 anon_read = once([&] { got = *mr; });
	const u32 anon_store = once([&] { *mr = 7; });
	same = same && got == 0 && *mr == 7;

	fault_rows(FAULT_CASE("first fetch of an image page"), fetch, lines);
	fault_rows(FAULT_CASE("store to a read-only shared image page"), shared_store, lines);
	fault_rows(FAULT_CASE("read of an anonymous page"), anon_read, lines);
	fault_rows(FAULT_CASE("store to a fresh anonymous page"), anon_store, lines);
	if (!same)
		printf("BENCH|fault rows: a faulting access read or wrote the wrong value|0|-|1|DIFF\n");

	// The partner answers every message with one of its own and waits for
	// the next: one call is one round trip between two tasks.
	int r = 0;
	u32 ipc = cost([&] { r |= q7_ipc(PARTNER, PARTNER, IPC_TAG_PING); });
	bench::row("IPC round trip between two tasks", ipc, 1, r == 0 && read_mr(0) == IPC_TAG_PING);
}

} // namespace bench
