// The fair-share boot: two tasks run this one image. Task HOG_TID stores
// into HOG_PAGES pages of its big array, nearly every frame the board has
// free, tells task INNOCENT_TID so and parks in a receive from it, which
// never sends. Task INNOCENT_TID, once told, reads and writes
// INNOCENT_PAGES fresh pages of its own copy of the array: the pager runs
// out of frames partway through and, since that task holds less than its
// share and the hog far more, stops the hog for it. The innocent task judges
// that it got every page with the bytes it wrote, and that the hog is
// stopped: a send to it fails.
#include <q7/arch/arm/types.h>
#include <q7lib/arch/message.h>
#include <q7lib/arch/syscalls.h>
#include <verdict.h>

namespace {

alignas(PAGE_SIZE) u8 big[BIG_PAGES][PAGE_SIZE];
verdicts share = {"SHARE", 0};

void hog(int me)
{
	printf("SHARE: task %d storing into %d pages from 0x%x.\n", me, HOG_PAGES,
	       (unsigned)(unsigned long)big);
	for (int i = 0; i < HOG_PAGES; i++)
		((volatile u8 *)big[i])[0] = 1;
	// The send wakes the innocent task; the receive then waits for ever,
	// unless the hog outlives the innocent task's last check.
	q7_ipc(INNOCENT_TID, INNOCENT_TID, IPC_TAG_PING);
	printf("FAIL SHARE: task %d woke from its receive: the pager did not stop it.\n", me);
}

// The byte page i holds at offset o once written.
u8 pattern(int i, int o)
{
	return (u8)(i * 7 + o + 1);
}

void innocent(int me)
{
	q7_ipc(TID_NONE, HOG_TID, 0);
	printf("SHARE: task %d reading and writing %d pages from 0x%x.\n", me, INNOCENT_PAGES,
	       (unsigned)(unsigned long)big);
	int zeros = 0;
	for (int i = 0; i < INNOCENT_PAGES; i++) {
		volatile u8 *p = big[i];
		zeros += p[0] == 0 && p[PAGE_SIZE - 1] == 0;
		p[0] = pattern(i, 0);
		p[PAGE_SIZE - 1] = pattern(i, PAGE_SIZE - 1);
	}
	int kept = 0;
	for (int i = 0; i < INNOCENT_PAGES; i++) {
		volatile u8 *p = big[i];
		kept += p[0] == pattern(i, 0) && p[PAGE_SIZE - 1] == pattern(i, PAGE_SIZE - 1);
	}
	share.check(zeros == INNOCENT_PAGES && kept == INNOCENT_PAGES,
		    "task %d got all %d pages: %d read as zeros, %d hold what it wrote", me, INNOCENT_PAGES,
		    zeros, kept);
	int sent = q7_ipc(HOG_TID, TID_NONE, IPC_TAG_PING);
	share.check(sent < 0, "task %d's send to task %d fails (%d): the pager stopped the hog", me, HOG_TID,
		    sent);
	share.done();
}

} // namespace

int main(void)
{
	task_ids ids;
	q7_getid(&ids);
	if (ids.tid == HOG_TID)
		hog(ids.tid);
	else
		innocent(ids.tid);
	return 0;
}
