// The kernel operations, one row each, in the order the binding library
// binds them and the kernel numbers their entry code. Everything that lists
// the operations expands these rows, so that an operation added here and
// missing anywhere fails the build there. Usable from C++ and from .S files.
//
//   X(name, ID, stub, result, (parameters), (arguments))
//
// name    q7_<name> is the stub, __q7_<name> its vector slot of type
//         __q7_<name>_t, bound from the kip field <name>; the kernel runs
//         it as sys_<name>, the twin as twin_<name>
// ID      KIP_<ID> is the field's offset (q7/abi/kip.h), OP_<ID> the
//         operation's number (below), which is also its entry in the kernel
// stub    how the ARM stub enters the kernel (tasks/libq7/src/arm/syscalls.S):
//         direct: jumps to the entry, which returns to the caller;
//         called: calls it with r0-r3 as received;
//         fifth: the same with the fifth argument, from the stack, in r4;
//         message: with the tag in r3 and message registers 1-5 in r4-r8,
//         storing the registers handed back into mr[0..5]
// result, (parameters): the stub's C declaration; (arguments): the
//         parameters' names, in order
//
// Adding an operation: the kip's entry slots are fixed, so a new operation
// takes one of the unbound slots below, with its name and ID: move that
// row up into Q7_OPS and give it its stub form, declaration and arguments.
// Then write sys_<name> in the kernel and twin_<name> in the twin (and, for
// arguments both must refuse alike, a check in q7/lib/call_checks.h), and
// give it its case in the two refusal switches: the bad calls of
// tests/target/bringup/bad_calls.h (or none) and, when only thread 0 may
// make it, the attempt tests/target/hostile/kept_calls.h makes as another
// thread. The build fails at whichever is missing. Nothing else lists the
// operations.
#pragma once

// One row a line, as the table reads.
// clang-format off
#define Q7_OPS(X) \
	X(ipc, IPC, message, int, (q7id_t to, q7id_t from, u32 tag), (to, from, tag)) \
	X(map, MAP, fifth, int, (void *phys, void *virt, u32 npages, u32 flags, q7id_t tid), \
	  (phys, virt, npages, flags, tid)) \
	X(unmap, UNMAP, called, int, (void *virt, u32 npages, q7id_t tid), (virt, npages, tid)) \
	X(kread, KREAD, direct, int, (u32 request, void *buf), (request, buf)) \
	X(getid, GETID, direct, int, (task_ids * ids), (ids)) \
	X(thread_switch, THREAD_SWITCH, direct, unsigned int, (u32 dest), (dest)) \
	X(thread_control, THREAD_CONTROL, called, int, (unsigned int action, task_ids *ids), (action, ids)) \
	X(exchange_registers, EXCHANGE_REGISTERS, called, int, \
	  (unsigned int pc, unsigned int sp, q7id_t pager, q7id_t tid), (pc, sp, pager, tid)) \
	X(kmem_grant, KMEM_GRANT, called, int, (unsigned long pfn, int npages), (pfn, npages)) \
	X(kmem_reclaim, KMEM_RECLAIM, called, int, (unsigned long *pfn, int *npages), (pfn, npages))

// The kip's slots that hold code the task runs in user mode, no kernel
// entry: X(name, ID, result). __q7_init binds each into __q7_<name> like
// the operations; q7_<name>() calls it.
//   system_clock: microseconds since boot, monotonic, from the clock timer
//                 the kernel maps read-only for tasks (q7/abi/layout.h)
#define Q7_USER_CODE(X) \
	X(system_clock, SYSTEM_CLOCK, u64)

// The kip's other entry slots, X(name, ID): no operation is behind them,
// and a call through one returns E_NOSYS. With the rows above they are
// every entry slot of the kip (checked in q7/api/kip.h).
#define Q7_UNBOUND(X) \
	X(space_control, SPACE_CONTROL) \
	X(processor_control, PROCESSOR_CONTROL) \
	X(schedule, SCHEDULE) \
	X(arch_syscall0, ARCH_SYSCALL0) \
	X(arch_syscall1, ARCH_SYSCALL1) \
	X(arch_syscall2, ARCH_SYSCALL2) \
	X(arch_syscall3, ARCH_SYSCALL3)
// clang-format on

#ifndef __ASSEMBLER__
// Each operation by its row, OP_<ID>, in the table's order: the number the
// kernel gives its entry code and dispatches by, and how the twin's call
// log and the refusal tables name an operation, so that a misspelt one
// fails the build.
enum q7_op : unsigned {
#define Q7_OP_ENUM(name, ID, ...) OP_##ID,
	Q7_OPS(Q7_OP_ENUM)
#undef Q7_OP_ENUM
		OP_COUNT
};
#endif
