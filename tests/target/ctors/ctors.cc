// Start-up before main: the .preinit_array entry, then the prioritised
// constructor, then the plain ones in link order (this source's global,
// then order.c's), each recorded by order.c; main then finds the global
// built and gets argc 0 and a null argv.
#include <q7lib/arch/syscalls.h>
#include <stddef.h>
#include <stdio.h>
#include <verdict.h>

extern "C" {
extern int ran[8];
extern size_t ran_count;
void record(int what);
}

namespace {

void first()
{
	record(1);
}

// Called from the pre-initialisation array, before any constructor.
__attribute__((section(".preinit_array"), used)) void (*const preinit)() = first;

// Left zero unless its constructor runs.
struct built {
	unsigned magic;
	const char *name;
	built() : magic(0x5eed), name("built")
	{
		record(3);
	}
};

built global;

} // namespace

int main(int argc, char **argv)
{
	verdicts v = {"CTORS", 0};
	printf("Going to wait till pager finishes dumping.\n");
	int taken = q7_ipc(PAGER_TID, TID_NONE, IPC_TAG_SYNC);
	printf("Pager synced with us.\n");
	v.check(taken == 0, "the pager took the sync message (%d)", taken);

	v.check(global.magic == 0x5eed && global.name != nullptr,
		"a global with a constructor is built before main (magic 0x%x)", global.magic);
	bool in_order = ran_count == 4;
	for (size_t i = 0; in_order && i < ran_count; i++)
		in_order = ran[i] == (int)i + 1;
	v.check(in_order, "%u entries ran, the pre-initialisation one, the prioritised constructor, then the plain ones in link order (%d %d %d %d)",
		(unsigned)ran_count, ran[0], ran[1], ran[2], ran[3]);
	v.check(argc == 0 && argv == nullptr, "main gets argc 0 and a null argv (%d, %p)", argc, (void *)argv);
	v.done();
	return 0;
}
