// Kernel calls with bad arguments, each with the result both kernels give:
// the bring-up pager makes them on the board as thread 0, and a host test
// makes them on the twin, set up alike. The setting: RAM of 128 MB, frame
// GRANTED_PFN and the GRANTED_PAGES after it granted to the kernel, task 1
// started and running, FREE_FRAME free, frame 0x1000 the kernel's own, no
// thread 2 yet.
#pragma once

#include <q7/abi/calls.h>
#include <q7/abi/errno.h>
#include <q7/abi/layout.h>
#include <q7/abi/ops.h>
#include <q7lib/arch/syscalls.h>

namespace bad_calls {

constexpr u32 GRANTED_PFN = 0x2000;
constexpr u32 GRANTED_PAGES = 256;
constexpr u32 FREE_FRAME = 0x01800000;
constexpr u32 TASK_BASE = TASK_IMAGE_BASE; // where the tasks are linked and start
constexpr u32 TASK_SP = TASK_START_SP;

// The operation a case calls, a row of the operation table (q7/abi/ops.h),
// by a short name; UNBOUND: a kip slot no operation is behind. make() below
// switches over every row, so that an operation added to the table fails
// the build here until it has its bad calls or is listed as having none.
using operation = q7_op;
constexpr operation MAP = OP_MAP, UNMAP = OP_UNMAP, KREAD = OP_KREAD, GRANT = OP_KMEM_GRANT,
		    THREAD_CONTROL = OP_THREAD_CONTROL, EXCHANGE_REGISTERS = OP_EXCHANGE_REGISTERS,
		    IPC = OP_IPC, UNBOUND = OP_COUNT;

// A buffer argument of 0 is one of the caller's own.
struct call {
	const char *what; // the name on the bring-up console line
	operation op;
	u32 arg[5]; // in the order of the operation's arguments; thread_control: action,
		    // tid; unbound: the kip slot's offset
	int result;
	bool buffer; // the result comes of the buffer check, which only the board's kernel makes
};

constexpr call calls[] = {
	{"map: kernel frame", MAP, {0x1000, TASK_BASE, 1, MAP_USR_RW, 1}, E_INVAL, false},
	{"map: beyond RAM", MAP, {0x08000000, TASK_BASE, 1, MAP_USR_RW, 1}, E_INVAL, false},
	{"map: frame range runs past RAM", MAP, {0x07fff000, TASK_BASE, 2, MAP_USR_RW, 1}, E_INVAL, false},
	{"map: unaligned frame", MAP, {FREE_FRAME + 0x10, TASK_BASE, 1, MAP_USR_RW, 1}, E_INVAL, false},
	{"map: granted frame", MAP, {GRANTED_PFN << PAGE_SHIFT, TASK_BASE, 1, MAP_USR_RW, 1}, E_INVAL, false},
	// One page is checked against the grants frame by frame, a range as a
	// whole: each at the grant's last frame, and a range whose second page
	// is the first granted.
	{"map: last granted frame",
	 MAP,
	 {(GRANTED_PFN + GRANTED_PAGES - 1) << PAGE_SHIFT, TASK_BASE, 1, MAP_USR_RW, 1},
	 E_INVAL,
	 false},
	{"map: two frames, the second granted",
	 MAP,
	 {(GRANTED_PFN - 1) << PAGE_SHIFT, TASK_BASE, 2, MAP_USR_RW, 1},
	 E_INVAL,
	 false},
	{"map: two frames, the first the grant's last",
	 MAP,
	 {(GRANTED_PFN + GRANTED_PAGES - 1) << PAGE_SHIFT, TASK_BASE, 2, MAP_USR_RW, 1},
	 E_INVAL,
	 false},
	{"map: kernel address", MAP, {FREE_FRAME, 0x00100000, 1, MAP_USR_RW, 1}, E_INVAL, false},
	{"map: UART page", MAP, {FREE_FRAME, UART_ADDRESS, 1, MAP_USR_RW, 1}, E_INVAL, false},
	{"map: device window", MAP, {FREE_FRAME, KERNEL_DEVICE_WINDOW, 1, MAP_USR_RW, 1}, E_INVAL, false},
	{"map: kip page", MAP, {FREE_FRAME, KIP_ADDRESS, 1, MAP_USR_RW, 1}, E_INVAL, false},
	{"map: range wraps", MAP, {FREE_FRAME, 0xfffff000, 2, MAP_USR_RW, 1}, E_INVAL, false},
	{"map: no pages", MAP, {FREE_FRAME, TASK_BASE, 0, MAP_USR_RW, 1}, E_INVAL, false},
	{"map: bad flags", MAP, {FREE_FRAME, TASK_BASE, 1, 7, 1}, E_INVAL, false},
	{"map: no such thread", MAP, {FREE_FRAME, TASK_BASE, 1, MAP_USR_RW, 99}, E_INVAL, false},
	// The edges of the one-page checks the svc entry makes itself.
	{"map: unaligned page", MAP, {FREE_FRAME, TASK_BASE + 0x800, 1, MAP_USR_RW, 1}, E_INVAL, false},
	{"map: first flags past read-only", MAP, {FREE_FRAME, TASK_BASE, 1, MAP_USR_RO + 1, 1}, E_INVAL, false},
	{"map: device window's last page",
	 MAP,
	 {FREE_FRAME, KERNEL_DEVICE_WINDOW_END - PAGE_SIZE, 1, MAP_USR_RW, 1},
	 E_INVAL,
	 false},
	{"map: last page of the kernel's RAM", MAP, {FREE_FRAME, KERNEL_RAM_END - PAGE_SIZE, 1, MAP_USR_RW, 1},
	 E_INVAL, false},
	{"map: thread not created yet", MAP, {FREE_FRAME, TASK_BASE, 1, MAP_USR_RW, 2}, E_INVAL, false},
	{"map: first id past the threads", MAP, {FREE_FRAME, TASK_BASE, 1, MAP_USR_RW, 8}, E_INVAL, false},
	{"map: negative id", MAP, {FREE_FRAME, TASK_BASE, 1, MAP_USR_RW, (u32)-1}, E_INVAL, false},
	{"unmap: kernel address", UNMAP, {0x1000, 1, 1}, E_INVAL, false},
	{"unmap: no such thread", UNMAP, {TASK_BASE, 1, (u32)-5}, E_INVAL, false},
	{"unmap: unaligned page", UNMAP, {TASK_BASE + 4, 1, 1}, E_INVAL, false},
	{"unmap: device window", UNMAP, {KERNEL_DEVICE_WINDOW, 1, 1}, E_INVAL, false},
	{"unmap: kip page", UNMAP, {KIP_ADDRESS, 1, 1}, E_INVAL, false},
	{"unmap: thread not created yet", UNMAP, {TASK_BASE, 1, 2}, E_INVAL, false},
	{"unmap: no pages", UNMAP, {TASK_BASE, 0, 1}, E_INVAL, false},
	{"kread: no such request", KREAD, {9, 0}, E_INVAL, false},
	{"kread: into the kernel", KREAD, {KDATA_PAGE_MAP, 0x1000}, E_FAULT, true},
	// The pager has no pager: its fault on the buffer can go nowhere.
	{"kread: into nothing, no pager", KREAD, {KDATA_BOOTDESC_SIZE, 0x30000000}, E_FAULT, true},
	{"grant: kernel memory", GRANT, {0, 4}, E_INVAL, false},
	{"grant: granted again", GRANT, {GRANTED_PFN + 0x80, 4}, E_INVAL, false},
	{"grant: beyond RAM", GRANT, {0x7ff0, 32}, E_INVAL, false},
	{"grant: no pages", GRANT, {0x3000, 0}, E_INVAL, false},
	{"run: already running", THREAD_CONTROL, {THREAD_RUN, 1}, E_INVAL, false},
	{"regs: already running", EXCHANGE_REGISTERS, {TASK_BASE, TASK_SP, PAGER_TID, 1}, E_INVAL, false},
	{"regs: no such thread", EXCHANGE_REGISTERS, {TASK_BASE, TASK_SP, PAGER_TID, 42}, E_INVAL, false},
	{"stop: the pager", THREAD_CONTROL, {THREAD_STOP, PAGER_TID}, E_INVAL, false},
	{"thread_control: no such action", THREAD_CONTROL, {7, PAGER_TID}, E_INVAL, false},
	// Refused before anything is sent or awaited: none of these waits.
	{"ipc: forged page fault", IPC, {1, (u32)TID_NONE, IPC_TAG_PAGE_FAULT}, E_PERM, false},
	{"ipc: forged exception", IPC, {1, (u32)TID_ANY, IPC_TAG_EXCEPTION}, E_PERM, false},
	{"ipc: to itself", IPC, {PAGER_TID, (u32)TID_NONE, IPC_TAG_PING}, E_INVAL, false},
	{"ipc: to no such thread", IPC, {2, (u32)TID_NONE, IPC_TAG_PING}, E_INVAL, false},
	{"ipc: to any thread", IPC, {(u32)TID_ANY, (u32)TID_NONE, IPC_TAG_PING}, E_INVAL, false},
	{"ipc: from itself", IPC, {(u32)TID_NONE, PAGER_TID, 0}, E_INVAL, false},
	{"ipc: from no such thread", IPC, {(u32)TID_NONE, 99, 0}, E_INVAL, false},
	{"ipc: from a bad id", IPC, {(u32)TID_NONE, (u32)-3, 0}, E_INVAL, false},
	{"ipc: to task 1, from no such thread", IPC, {1, 2, IPC_TAG_PING}, E_INVAL, false},
// A call through a kip slot no operation is behind.
#define X(name, ID) {"unbound kip slot " #name, UNBOUND, {KIP_##ID}, E_NOSYS, false},
	Q7_UNBOUND(X)
#undef X
};

// Makes the call as the running thread; `buffer` stands in for a buffer
// argument of 0.
inline int make(const call &c, void *buffer)
{
	const u32 *a = c.arg;
	switch (c.op) {
	case MAP:
		return q7_map((void *)(unsigned long)a[0], (void *)(unsigned long)a[1], a[2], a[3],
			      (q7id_t)a[4]);
	case UNMAP: return q7_unmap((void *)(unsigned long)a[0], a[1], (q7id_t)a[2]);
	case KREAD: return q7_kread(a[0], a[1] ? (void *)(unsigned long)a[1] : buffer);
	case GRANT: return q7_kmem_grant(a[0], (int)a[1]);
	case THREAD_CONTROL: {
		task_ids ids = {(int)a[1], (int)a[1]};
		return q7_thread_control(a[0], &ids);
	}
	case EXCHANGE_REGISTERS: return q7_exchange_registers(a[0], a[1], (q7id_t)a[2], (q7id_t)a[3]);
	case IPC: return q7_ipc((q7id_t)a[0], (q7id_t)a[1], a[2]);
	case UNBOUND: {
		u32 entry = *(const u32 *)((const char *)kip + a[0]);
		return ((int (*)(void))(unsigned long)entry)();
	}
	// Operations this table has no bad calls for.
	case OP_GETID:
	case OP_THREAD_SWITCH:
	case OP_KMEM_RECLAIM: break;
	}
	return E_NOSYS;
}

} // namespace bad_calls
