// The bench's exiting task (thread 3): once the bench task says go, it
// takes and touches heap pages, says it is ready, and exits at the bench
// task's next word (heap_rows.cc times that exit).
#include <q7lib/arch/message.h>
#include <q7lib/arch/syscalls.h>
#include <stdlib.h>

#define BENCH_TASK 1
#define PAGES	   2048

int main(void)
{
	q7_ipc(TID_NONE, BENCH_TASK, 0);
	volatile char *p = (volatile char *)malloc(PAGES * 4096);
	for (int i = 0; p && i < PAGES; i++)
		p[i * 4096] = 1;
	q7_ipc(BENCH_TASK, BENCH_TASK, IPC_TAG_PING);
	exit(0);
}
