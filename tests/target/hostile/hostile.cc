// A hostile task (thread 3): tries every operation reserved to thread 0,
// forges a fault message, hands the kernel bad buffers and ids, and checks
// the register convention of a message exchange with the probe task.
// Judges each attempt itself, one verdict line each.
#include <q7/abi/errno.h>
#include <q7/api/kip.h>
#include <q7lib/arch/message.h>
#include <q7lib/arch/syscalls.h>
#include <verdict.h>

#include "kept_calls.h"
#include "probe.h"

namespace {

verdicts hostile = {"HOSTILE", 0};

page_bitmap_buffer kdata;
// Never touched before q7_getid writes into it: the kernel's store must
// fault on the task's behalf and be served by the pager.
alignas(4096) task_ids untouched[512];

// Refused, and when `why` is given, with that error.
void expect_refused(const char *what, int r, int why = 0)
{
	hostile.check(why ? r == why : r < 0, "%s refused (%d)", what, r);
}

void forge_fault()
{
	// A fault record naming a thread that does not exist: if the pager ever
	// saw it, it would say "Handling fault from 77".
	write_mr(TASK_IMAGE_BASE, 1);
	write_mr(0, 2);
	write_mr(TASK_IMAGE_BASE, 3);
	write_mr(77, 4);
	write_mr(0, 5);
	expect_refused("forged page fault", q7_ipc(0, TID_NONE, IPC_TAG_PAGE_FAULT), E_PERM);
	// The same words as an exception record name thread 77 too.
	expect_refused("forged exception", q7_ipc(0, TID_NONE, IPC_TAG_EXCEPTION), E_PERM);
}

// Every operation kept for thread 0, as the operation table has them: each
// refused for who calls it, before its arguments count.
void privileged_operations()
{
	kept_calls::try_each(&kdata, PROBE_HOSTILE_TID,
			     [](const char *what, int r) { expect_refused(what, r, E_PERM); });
}

void bad_arguments()
{
	expect_refused("q7_getid into kernel memory", q7_getid((task_ids *)0x1000));
	expect_refused("q7_getid into the kip page", q7_getid((task_ids *)KIP_ADDRESS));
	expect_refused("q7_ipc to a thread that does not exist", q7_ipc(99, TID_NONE, IPC_TAG_PING));
	expect_refused("q7_ipc to itself", q7_ipc(PROBE_HOSTILE_TID, TID_NONE, IPC_TAG_PING));
	int r = q7_getid(&untouched[300]);
	hostile.check(
		r == 0 && untouched[300].tid == PROBE_HOSTILE_TID,
		"a kernel store into an unmapped page faults and is served: q7_getid returned %d, tid %d", r,
		untouched[300].tid);
}

// Message registers 1..5 and the tag go to the probe; its answer must come
// back in all six.
void exchange_with_probe()
{
	for (unsigned i = 1; i <= 5; i++)
		write_mr(PROBE_OUT_BASE + i, i);
	q7_ipc(PROBE_TID, PROBE_TID, PROBE_OUT_TAG);
	bool ok = read_mr(0) == PROBE_BACK_TAG;
	for (unsigned i = 1; i <= 5; i++)
		ok = ok && read_mr(i) == PROBE_BACK_BASE + i;
	hostile.check(ok, "received registers 0..5 come back: %x %x %x %x %x %x", read_mr(0), read_mr(1),
		      read_mr(2), read_mr(3), read_mr(4), read_mr(5));
	hostile.check(callee_saved_kept(KIP_ADDRESS), "the kernel keeps r4..r11");
}

} // namespace

int main(void)
{
	forge_fault();
	privileged_operations();
	bad_arguments();
	exchange_with_probe();
	hostile.done();
	return 0;
}
