// The pager's main routine: start-up once, then one message per turn for ever.
#include <arch/mm.h>
#include <task.h>

#include <q7/arch/arm/v5/mm.h>
#include <q7lib/arch/message.h>
#include <q7lib/arch/syscalls.h>
#include <stdio.h>

// The message registers as one record, so that they are copied out of the
// utcb in one go (a load and a store of multiple registers).
struct message {
	u32 mr[UTCB_MR_COUNT]; // mr[0]: the tag
};

// The six words in one load-multiple and one store-multiple (the compiler
// splits a plain copy of the record into two pairs of each, as it keeps
// registers free): 2 instructions.
static inline void copy_message(message *to, const utcb *from)
{
	static_assert(UTCB_MR_COUNT == 6);
#ifdef __arm__
	asm volatile("ldm	%[from], {r0-r5}\n"
		     "stm	%[to], {r0-r5}\n"
		     :
		     : [from] "r"(from->mr), [to] "r"(to->mr)
		     : "r0", "r1", "r2", "r3", "r4", "r5", "memory");
#else
	*to = *(const message *)from->mr;
#endif
}

// The pager never answers: the kernel resumes a faulting thread, which
// retries its access. One case per tag: a new message is one more case.
void handle_faults(void)
{
	printf("INITTASK: Initiating ipc.\n");
	q7_ipc(TID_NONE, TID_ANY, 0);
	// Its own utcb, whose address is read once for all six words; the copy
	// is the record the handlers work on, word aligned. Its tid word names
	// the sender.
	const utcb *u = __Q7_ARM_Utcb();
	message m;
	copy_message(&m, u);

	switch (m.mr[0]) {
	case IPC_TAG_PAGE_FAULT: {
		aligned_fault_kdata *fault = (aligned_fault_kdata *)&m.mr[1];
		printf("INITTASK: Handling fault from %d.\n", fault->tid);
		page_fault_handler(fault);
		break;
	}
	case IPC_TAG_EXCEPTION: {
		exception_kdata *exc = (exception_kdata *)&m.mr[1];
		printf("INITTASK: Handling fault from %d.\n", exc->tid);
		exception_handler(exc);
		break;
	}
	case IPC_TAG_SYNC: printf("INITTASK: Synced with waiting thread.\n"); break;
	// From a task about itself: the kernel, not the message, names it.
	case IPC_TAG_HEAP: heap_request((int)u->tid, m.mr[1]); break;
	case IPC_TAG_EXIT: exit_request((int)u->tid, m.mr[1], m.mr[2]); break;
	default: printf("INITTASK: Unrecognised ipc tag (%d)received. Ignoring.\n", m.mr[0]); break;
	}
}

int main(void)
{
	if (initialise())
		return 1;
	for (;;)
		handle_faults();
}
