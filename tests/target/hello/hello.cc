// The smallest task that does what tasks do: it prints, sends its pager a
// message and touches memory of its own, and judges what it saw. The
// README's "Writing a task" walks through it.
#include <q7lib/arch/syscalls.h>
#include <stdio.h>
#include <string.h>
#include <verdict.h>

#define PAGES 4

namespace {

// Zero-initialised data is part of the image: the pager brings each page
// in on its first touch, zero.
alignas(PAGE_SIZE) char pages[PAGES][PAGE_SIZE];

bool all(const char (&page)[PAGE_SIZE], char c)
{
	for (char b : page)
		if (b != c)
			return false;
	return true;
}

} // namespace

int main(void)
{
	verdicts v = {"HELLO", 0};
	printf("HELLO: thread %d, %d pages at 0x%x.\n", self_tid(), PAGES, (unsigned)(unsigned long)pages);

	// The pager takes the message only once it has started every task. The
	// boot checker counts the two lines around it for each task that syncs.
	printf("Going to wait till pager finishes dumping.\n");
	int taken = q7_ipc(PAGER_TID, TID_NONE, IPC_TAG_SYNC);
	printf("Pager synced with us.\n");
	v.check(taken == 0, "the pager took the sync message (%d)", taken);

	bool zero = true;
	for (const auto &page : pages)
		zero = zero && all(page, 0);
	v.check(zero, "its %d pages of zero-initialised data read as zero", PAGES);
	memset(pages, 0x5a, sizeof(pages));
	bool kept = true;
	for (const auto &page : pages)
		kept = kept && all(page, 0x5a);
	v.check(kept, "its %d pages keep what it stored", PAGES);
	v.done();
	return 0;
}
