// A task of the reclaim boots: several tasks run this one image, each in
// its turn. A task waits until the task booted right before it has been
// stopped, then stores one byte into each page of its big array, which is
// larger than the board's free frames, until the pager stops it for want of
// memory. The last task (thread LAST_TID) also checks, once TAKE_PAGES
// pages are its, that every one of them holds its byte. A task that got
// every page says FAIL and ends on a store to page 0, the kernel's.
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

void check_taken(int me)
{
	int kept = 0;
	for (int i = 0; i < TAKE_PAGES; i++)
		kept += ((volatile u8 *)big[i])[0] == 1;
	last.check(kept == TAKE_PAGES, "task %d got %d pages (%d KiB), each holds its byte (%d do)", me,
		   TAKE_PAGES, TAKE_PAGES * 4, kept);
	last.done();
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
	printf("RECLAIM: task %d storing into %d pages from 0x%x.\n", me, BIG_PAGES,
	       (unsigned)(unsigned long)big);
	for (int i = 0; i < BIG_PAGES; i++) {
		((volatile u8 *)big[i])[0] = 1;
		if (me == LAST_TID && i + 1 == TAKE_PAGES)
			check_taken(me);
	}
	printf("FAIL RECLAIM: task %d got all %d pages, more than the board has free.\n", me, BIG_PAGES);
	*(volatile u32 *)0 = 0;
	return 0;
}
