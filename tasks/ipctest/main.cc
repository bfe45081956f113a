// A test task: says it runs, announces itself to the pager, and says so once
// the pager has taken the message.
#include <q7lib/arch/message.h>
#include <q7lib/arch/syscalls.h>
#include <stdio.h>

void wait_pager(q7id_t partner)
{
	printf("Going to wait till pager finishes dumping.\n");
	// Send only: registers 1 to 5 carry nothing. Returns once the pager's
	// loop has received it, that is after all tasks have been started.
	q7_ipc(partner, TID_NONE, IPC_TAG_SYNC);
	printf("Pager synced with us.\n");
}

int main(void)
{
	wait_pager(0);
	return 0;
}
