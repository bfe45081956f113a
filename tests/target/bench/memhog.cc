// The memory rows' tasks (boot-bench-mem16 and boot-bench-mem128): one
// image, whose role each task takes from its thread id. Every page it
// touches is a page of its big array, fresh in its image: one store costs a
// read fault (the page copied into a frame of its own) and a write fault.
//
//   1       the probe: stops at once, at a bkpt, so that the pager's line for
//           its stop tells the frames free once start-up is done.
//   2, ...  hogs, each starting once the thread before it is stopped: each
//           stores one byte into every page of the array in turn until the
//           pager stops it for want of memory, which its stop line tells.
//
// With TIMED_PAGES (the 128 MB board), thread 2 times each of its first
// TIMED_PAGES stores, then hands its counter to thread 3 and stops at a bkpt
// holding those pages; thread 3 times that stop, then its own first
// TIMED_PAGES stores, and goes on as a hog. Each hog says, once CHECK_PAGES
// pages are its, whether every one holds its byte. Each hog first touches
// every other page it can, so that it holds exactly the frames it names
// besides the array's; ./bench reads the rest from the pager's lines: where
// the hog was refused, and what each stop gave back.
#include "bench.h"

#include <q7lib/arch/message.h>
#include <q7lib/arch/syscalls.h>
#include <stdio.h>

namespace {

alignas(PAGE_SIZE) u8 big[HOG_PAGES][PAGE_SIZE];
extern "C" char _start_text[], _end[]; // the image's bounds (task.ld)

constexpr int PROBE = 1, TIMED_HOG = 2;

u8 byte_for(int page)
{
	return (u8)(page * 7 + 1);
}

// One store into page i of the array, timed.
u32 store(int i)
{
	asm volatile("" ::: "memory");
	const u32 t0 = bench::counter();
	asm volatile("" ::: "memory");
	((volatile u8 *)big[i])[0] = byte_for(i);
	asm volatile("" ::: "memory");
	const u32 t1 = bench::counter();
	return t0 - t1 - bench::overhead;
}

bool pages_hold_their_bytes(int pages)
{
	for (int i = 0; i < pages; i++)
		if (((volatile u8 *)big[i])[0] != byte_for(i))
			return false;
	return true;
}

void say_checked(int tid, int pages)
{
	printf("MEMHOG|task %d|%d pages hold their bytes|%s\n", tid, pages,
	       pages_hold_their_bytes(pages) ? "ok" : "DIFF");
}

// The row of the mean cost of the stores into pages `first` to `last`
// (counted from 1), whose costs add up to `sum`.
void timed_row(const char *who, int first, int last, u64 sum, bool same)
{
	printf("BENCH|%s: store to a fresh image page, pages %d-%d|%u|-|1|%s\n", who, first, last,
	       (u32)(sum / (u32)(last - first + 1)), same ? "ok" : "DIFF");
}

u32 page_of(const void *p)
{
	return (u32)(unsigned long)p / PAGE_SIZE;
}

// Touches every page of the image but the array's, the stack page and the
// message page; says how many there are, and where the array starts.
void touch_the_rest(int tid)
{
	write_mr(0, 5); // a fresh frame: the message page shows the zero page until written
	int pages = 2;	// it and the stack page
	for (u32 p = page_of(_start_text); p < page_of(big); p++, pages++)
		(void)*(volatile u8 *)(unsigned long)(p * PAGE_SIZE);
	for (u32 p = page_of(big[HOG_PAGES]); p * PAGE_SIZE < (u32)(unsigned long)_end; p++, pages++)
		(void)*(volatile u8 *)(unsigned long)(p * PAGE_SIZE);
	printf("MEMHOG|task %d|%d pages besides the array from 0x%x\n", tid, pages,
	       (unsigned)(unsigned long)big);
}

// Blocks until thread tid is stopped: it never receives from this task, so
// the send is taken by no one, and the kernel fails it when tid stops.
void wait_for_stop(int tid)
{
	q7_ipc(tid, TID_NONE, IPC_TAG_PING);
}

// Stores into every page in turn, timing the first TIMED_PAGES stores when
// `timed`, until the pager stops the task.
[[noreturn]] void hog(int tid, bool timed, const char *who)
{
	touch_the_rest(tid);
	u64 first = 0, last = 0, all = 0;
	for (int i = 0; i < HOG_PAGES; i++) {
		u32 cost = store(i);
		if (i + 1 == CHECK_PAGES)
			say_checked(tid, CHECK_PAGES);
		if (!timed || i >= TIMED_PAGES)
			continue;
		all += cost;
		first += i < 100 ? cost : 0;
		last += i >= TIMED_PAGES - 100 ? cost : 0;
		if (i + 1 < TIMED_PAGES)
			continue;
		bool same = pages_hold_their_bytes(TIMED_PAGES);
		if (tid == TIMED_HOG) {
			timed_row(who, 1, 100, first, same);
			timed_row(who, TIMED_PAGES - 99, TIMED_PAGES, last, same);
		}
		timed_row(who, 1, TIMED_PAGES, all, same);
		if (tid == TIMED_HOG) {
			// Thread 3 times the stop from here to its own wake-up.
			write_mr(bench::counter(), 1);
			q7_ipc(tid + 1, TID_NONE, IPC_TAG_PING);
			asm volatile("bkpt #0");
		}
	}
	printf("MEMHOG|task %d|got all %d pages, more than the board has free|DIFF\n", tid, HOG_PAGES);
	for (;;)
		asm volatile("bkpt #0");
}

} // namespace

int main(void)
{
	task_ids ids;
	q7_getid(&ids);
	const int tid = ids.tid;
	if (tid == PROBE)
		asm volatile("bkpt #0");
	bench::calibrate();
	if (TIMED_PAGES && tid == TIMED_HOG + 1) {
		// The timed hog's counter as it stops, then the moment its stop
		// lets this receive fail.
		q7_ipc(TID_NONE, TIMED_HOG, IPC_TAG_PING);
		u32 t0 = read_mr(1);
		q7_ipc(TID_NONE, TIMED_HOG, IPC_TAG_PING);
		u32 t1 = bench::counter();
		printf("MEMHOG|stop of task %d|%u\n", TIMED_HOG, t0 - t1 - bench::overhead);
		hog(tid, true, "after a hog");
	}
	wait_for_stop(tid - 1);
	hog(tid, TIMED_PAGES && tid == TIMED_HOG, "hog");
}
