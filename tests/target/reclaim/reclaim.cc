// A task of the reclaim boots: several tasks run this one image, each in
// its turn. A task waits until the task booted right before it has been
// stopped, then stores one byte into each page of its big array. Every task
// but the last (thread LAST_TID) asks for the whole array, more than the
// board's free frames, and is stopped for want of memory partway through;
// the last asks for TAKE_PAGES of it, must get every one, and says so. It
// then ends the only way a task can: by an access the pager refuses, so
// that the pager's line tells what it held. A hog that got every page, or
// a task that got past its store to page 0, says FAIL.
#include <q7/arch/arm/types.h>
#include <q7lib/arch/message.h>
#include <q7lib/arch/syscalls.h>
#include <verdict.h>

namespace {

alignas(PAGE_SIZE) u8 big[BIG_PAGES][PAGE_SIZE];
verdicts last = {"RECLAIM", 0};

// Blocks until thread tid is stopped: it never receives, so the send is
// taken by no one, and the kernel fails it when that thread stops.
int wait_for_stop(int tid)
{
	return q7_ipc(tid, TID_NONE, IPC_TAG_PING);
}

} // namespace

int main(void)
{
	task_ids ids;
	q7_getid(&ids);
	int me = ids.tid;
	if (me > FIRST_TID) {
		int r = wait_for_stop(me - 1);
		printf("RECLAIM: task %d: the send to task %d failed (%d).\n", me, me - 1, r);
	}
	int want = me == LAST_TID ? TAKE_PAGES : BIG_PAGES;
	printf("RECLAIM: task %d storing into %d pages from 0x%x.\n", me, want, (unsigned)(unsigned long)big);
	for (int i = 0; i < want; i++)
		((volatile u8 *)big[i])[0] = 1;
	if (me != LAST_TID) {
		printf("FAIL RECLAIM: task %d got all %d pages, more than the board has free.\n", me, want);
	} else {
		int kept = 0;
		for (int i = 0; i < want; i++)
			kept += ((volatile u8 *)big[i])[0] == 1;
		last.check(kept == want, "task %d got all %d pages (%d KiB), each holds its byte (%d do)", me, want,
			   want * 4, kept);
		last.done();
	}
	// Page 0 is the kernel's: the pager stops the task there.
	*(volatile u32 *)0 = 0;
	printf("FAIL RECLAIM: task %d went on after its store to page 0.\n", me);
	return 0;
}
