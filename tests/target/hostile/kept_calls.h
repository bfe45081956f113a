// The operations the kernel keeps for thread 0 (the pager), each called the
// way a task other than the pager might try it: the hostile task makes them
// on the board, and a host test makes them on the twin as task 1. Any other
// thread must be refused every one with E_PERM, before its arguments are
// looked at.
#pragma once

#include <q7/abi/calls.h>
#include <q7/abi/layout.h>
#include <q7/abi/ops.h>
#include <q7lib/arch/syscalls.h>

namespace kept_calls {

// Makes each call as the running thread `self`, in the table's order, and
// hands its name and result to `tried(const char *, int)`; `buffer` is one
// of the caller's own, a page map's size. The switch has a case for every
// row of the operation table (q7/abi/ops.h), so that an operation added
// there fails the build here until it is tried, or listed below as one
// every thread may make.
template <class F>
void try_each(void *buffer, q7id_t self, F tried)
{
	for (unsigned n = 0; n < OP_COUNT; n++) {
		switch ((q7_op)n) {
		case OP_MAP:
			tried("q7_map", q7_map((void *)0x01000000, (void *)(TASK_IMAGE_BASE + 0x100000), 1,
					       MAP_USR_RW, self));
			break;
		case OP_UNMAP: tried("q7_unmap", q7_unmap((void *)TASK_IMAGE_BASE, 1, self)); break;
		case OP_KREAD: tried("q7_kread", q7_kread(KDATA_PAGE_MAP, buffer)); break;
		case OP_THREAD_CONTROL: {
			task_ids ids = {-1, -1};
			tried("q7_thread_control create", q7_thread_control(THREAD_CREATE, &ids));
			ids.tid = 1;
			tried("q7_thread_control stop", q7_thread_control(THREAD_STOP, &ids));
			break;
		}
		case OP_EXCHANGE_REGISTERS:
			tried("q7_exchange_registers",
			      q7_exchange_registers(TASK_IMAGE_BASE, TASK_START_SP, self, 1));
			break;
		case OP_KMEM_GRANT: tried("q7_kmem_grant", q7_kmem_grant(0x4000, 16)); break;
		case OP_KMEM_RECLAIM: {
			unsigned long pfn;
			int npages;
			tried("q7_kmem_reclaim", q7_kmem_reclaim(&pfn, &npages));
			break;
		}
		// Every thread's.
		case OP_IPC:
		case OP_GETID:
		case OP_THREAD_SWITCH:
		case OP_COUNT: break;
		}
	}
}

} // namespace kept_calls
