// The bench's IPC partner (thread 2): takes a message from the bench task
// and answers each with one of its own, waiting for the next in the same
// call, for good.
#include <q7lib/arch/message.h>
#include <q7lib/arch/syscalls.h>

#define BENCH_TASK 1

int main(void)
{
	q7_ipc(TID_NONE, BENCH_TASK, 0);
	for (;;)
		q7_ipc(BENCH_TASK, BENCH_TASK, IPC_TAG_PING);
	return 0;
}
