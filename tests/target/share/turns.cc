// Two tasks of this one image, threads 1 and 2, take fresh pages in turn,
// one each, until memory runs out. Each first touches every page of its
// image but the array's, so that it holds a number of frames it knows; then
// it stores into one page of its array, sends the other task the frames it
// holds now and waits for the other's count in reply. Thread 1 goes first,
// so it is level with thread 2 or one ahead: whichever fault finds no frame,
// thread 1 is the one over its share (refused at its own fault, or stopped
// at thread 2's). The survivor notices when its send or its receive fails,
// and judges what both held when memory ran out: each at least its share,
// the frames they held together, less one, over two (no frame is free then:
// every fault here takes one frame and no record).
#include <q7/arch/arm/types.h>
#include <q7lib/arch/message.h>
#include <q7lib/arch/syscalls.h>
#include <verdict.h>

namespace {

alignas(PAGE_SIZE) u8 big[BIG_PAGES][PAGE_SIZE];
extern "C" char _start_text[], _end[]; // the image's bounds (task.ld)
verdicts turns = {"TURNS", 0};

u32 page_of(const void *p)
{
	return (u32)(unsigned long)p / PAGE_SIZE;
}

// Every page of the image but the array's, the stack page and the message
// page, each a frame of this task's: how many.
int touch_the_rest()
{
	write_mr(0, 5); // the message page shows the zero page until written
	int pages = 2;	// it and the stack page
	for (u32 p = page_of(_start_text); p < page_of(big); p++, pages++)
		(void)*(volatile u8 *)(unsigned long)(p * PAGE_SIZE);
	for (u32 p = page_of(big[BIG_PAGES]); p * PAGE_SIZE < (u32)(unsigned long)_end; p++, pages++)
		(void)*(volatile u8 *)(unsigned long)(p * PAGE_SIZE);
	return pages;
}

u8 byte_for(int page)
{
	return (u8)(page * 7 + 1);
}

// What the survivor saw: the frames it held when memory ran out, and the
// other task's last count, which is what that task held when it was stopped.
void judge(int me, int other, int mine, int theirs, int stored)
{
	const int share = (mine + theirs - 1) / 2;
	turns.check(theirs >= share, "task %d, stopped, held %d frames, at least its share of %d", other,
		    theirs, share);
	turns.check(mine >= share, "task %d held %d frames when memory ran out, at least its share of %d", me,
		    mine, share);
	turns.check(theirs >= mine, "task %d, the one stopped, held no fewer frames than task %d (%d, %d)",
		    other, me, theirs, mine);
	int kept = 0;
	for (int i = 0; i < stored; i++)
		kept += ((volatile u8 *)big[i])[0] == byte_for(i);
	turns.check(kept == stored, "task %d's %d pages hold their bytes (%d do)", me, stored, kept);
	turns.done();
}

} // namespace

int main(void)
{
	task_ids ids;
	q7_getid(&ids);
	const int me = ids.tid, other = 3 - me;
	const int base = touch_the_rest();
	printf("TURNS: task %d storing into %d pages from 0x%x.\n", me, BIG_PAGES,
	       (unsigned)(unsigned long)big);
	int theirs = 0;
	if (me == 2) {
		if (q7_ipc(TID_NONE, other, 0) < 0)
			printf("FAIL TURNS: task 2 got no first turn.\n");
		theirs = (int)read_mr(1);
	}
	for (int i = 0; i < BIG_PAGES; i++) {
		((volatile u8 *)big[i])[0] = byte_for(i);
		const int mine = base + i + 1;
		write_mr((u32)mine, 1);
		// A send that fails: the other task was stopped for this task's
		// last store, which it held before it. A receive that fails: the
		// other task was stopped at its own fault, while this one waited.
		if (q7_ipc(other, TID_NONE, IPC_TAG_PING) < 0) {
			judge(me, other, mine - 1, theirs, i + 1);
			return 0;
		}
		if (q7_ipc(TID_NONE, other, 0) < 0) {
			judge(me, other, mine, theirs, i + 1);
			return 0;
		}
		theirs = (int)read_mr(1);
	}
	printf("FAIL TURNS: task %d got all %d pages, more than the board has free.\n", me, BIG_PAGES);
	return 0;
}
