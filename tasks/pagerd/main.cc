// The pager's main routine: start-up once, then one message per turn for ever.
#include <task.h>

#include <q7/arch/arm/v5/mm.h>
#include <q7lib/arch/message.h>
#include <q7lib/arch/syscalls.h>
#include <stdio.h>

// The pager never answers: the kernel resumes a faulting thread, which
// retries its access.
void handle_faults(void)
{
	u32 mr[UTCB_MR_COUNT];

	printf("INITTASK: Initiating ipc.\n");
	q7_ipc(TID_NONE, TID_ANY, 0);
	// The pager's own utcb: its address read once for all six words.
	const utcb *u = __Q7_ARM_Utcb();
	for (int i = 0; i < UTCB_MR_COUNT; i++)
		mr[i] = u->mr[i];

	switch (mr[0]) {
	case IPC_TAG_PAGE_FAULT: {
		fault_kdata *fault = (fault_kdata *)&mr[1];
		printf("INITTASK: Handling fault from %d.\n", fault->tid);
		page_fault_handler(fault);
		break;
	}
	case IPC_TAG_EXCEPTION: {
		exception_kdata *exc = (exception_kdata *)&mr[1];
		printf("INITTASK: Handling fault from %d.\n", exc->tid);
		exception_handler(exc);
		break;
	}
	case IPC_TAG_SYNC: printf("INITTASK: Synced with waiting thread.\n"); break;
	// From a task about itself: the kernel, not the message, names it.
	case IPC_TAG_HEAP: heap_request((int)u->tid, mr[1]); break;
	case IPC_TAG_EXIT: exit_request((int)u->tid, mr[1], mr[2]); break;
	default: printf("INITTASK: Unrecognised ipc tag (%d)received. Ignoring.\n", mr[0]); break;
	}
}

int main(void)
{
	if (initialise())
		return 1;
	for (;;)
		handle_faults();
}
