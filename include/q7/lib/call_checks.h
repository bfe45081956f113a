// The argument checks of the kernel operations, shared by the board's kernel
// and the twin so that both refuse the same calls with the same results.
// Each check_* returns 0 when the operation may go ahead, else its result.
// The checks see the machine through struct machine: how much RAM there is,
// where the kernel's own memory ends, what was granted to the kernel, and
// each thread's phase. Buffers the kernel must touch are checked by the
// kernel alone, against the caller's page tables; the twin's pager runs in
// host memory.
#pragma once

#include <q7/abi/calls.h>
#include <q7/abi/errno.h>
#include <q7/abi/layout.h>
#include <q7/arch/arm/types.h>

namespace call_checks {

enum thread_phase : u8 {
	NO_THREAD,	// never handed out
	CREATED,	// exists, without a pc and sp yet
	STARTED,	// has its pc and sp, has not run
	LIVE,		// has run: ready, waiting or held, until it is stopped
	STOPPED,
};

struct memory {
	u32 ram_size;				// bytes of RAM from physical 0
	u32 kernel_end;				// first byte past the kernel's own memory
	bool (*granted)(u64 start, u64 end);	// whether [start, end) meets memory granted to the kernel
};

struct machine {
	memory mem;
	thread_phase (*phase)(s32 tid);
};

constexpr bool overlaps(u64 start, u64 end, u64 lo, u64 hi) { return start < hi && lo < end; }

// npages pages at va, all outside the kernel's ranges of every space.
constexpr bool va_range_is_user(u32 va, u32 npages)
{
	if ((va & PAGE_MASK) || npages == 0 || npages > (1u << (32 - PAGE_SHIFT)))
		return false;
	u64 end = (u64)va + (u64)npages * PAGE_SIZE;
	return !overlaps(va, end, 0, KERNEL_RAM_END) &&
	       !overlaps(va, end, KERNEL_DEVICE_WINDOW, KERNEL_DEVICE_WINDOW_END) &&
	       !overlaps(va, end, KIP_ADDRESS, 1ull << 32);
}

// npages frames at pa that a task may be given: RAM the kernel does not own.
inline bool pa_range_is_free_ram(const memory &m, u32 pa, u32 npages)
{
	if ((pa & PAGE_MASK) || npages == 0 || npages > KERNEL_RAM_END / PAGE_SIZE)
		return false;
	u64 end = (u64)pa + (u64)npages * PAGE_SIZE;
	return end <= m.ram_size && pa >= m.kernel_end && !m.granted(pa, end);
}

// A space whose mappings the pager may change.
inline bool has_space(const machine &m, s32 tid)
{
	thread_phase p = m.phase(tid);
	return p != NO_THREAD && p != STOPPED;
}

inline int check_map(const machine &m, s32 caller, u32 phys, u32 virt, u32 npages, u32 flags, s32 tid)
{
	if (caller != PAGER_TID)
		return E_PERM;
	if (!has_space(m, tid) || (flags != MAP_USR_RW && flags != MAP_USR_RO) ||
	    !pa_range_is_free_ram(m.mem, phys, npages) || !va_range_is_user(virt, npages))
		return E_INVAL;
	return 0;
}

inline int check_unmap(const machine &m, s32 caller, u32 virt, u32 npages, s32 tid)
{
	if (caller != PAGER_TID)
		return E_PERM;
	if (!has_space(m, tid) || !va_range_is_user(virt, npages))
		return E_INVAL;
	return 0;
}

inline int check_kread(s32 caller, u32 request)
{
	if (caller != PAGER_TID)
		return E_PERM;
	return request == KDATA_PAGE_MAP || request == KDATA_BOOTDESC || request == KDATA_BOOTDESC_SIZE ? 0 : E_INVAL;
}

// Before the id record is read: THREAD_CREATE writes it, the others read it.
inline int check_thread_control(s32 caller, u32 action)
{
	if (caller != PAGER_TID)
		return E_PERM;
	return action == THREAD_CREATE || action == THREAD_RUN || action == THREAD_STOP ? 0 : E_INVAL;
}

// THREAD_RUN or THREAD_STOP of `tid`, from the record read.
inline int check_thread_target(const machine &m, u32 action, s32 tid)
{
	if (action == THREAD_RUN)
		return m.phase(tid) == STARTED ? 0 : E_INVAL;
	return has_space(m, tid) && tid != PAGER_TID ? 0 : E_INVAL;
}

// Only a thread that has not run yet: a running one may be anywhere inside
// an operation. Its pager must be another live thread.
inline int check_exchange_registers(const machine &m, s32 caller, u32 pc, u32 sp, s32 pager, s32 tid)
{
	if (caller != PAGER_TID)
		return E_PERM;
	thread_phase p = m.phase(tid);
	if ((p != CREATED && p != STARTED) || !has_space(m, pager) || pager == tid || (pc & 3) ||
	    !va_range_is_user(pc & ~PAGE_MASK, 1) || !va_range_is_user((sp - 1) & ~PAGE_MASK, 1))
		return E_INVAL;
	return 0;
}

inline int check_kmem_grant(const machine &m, s32 caller, u32 pfn, s32 npages)
{
	if (caller != PAGER_TID)
		return E_PERM;
	if (npages <= 0 || pfn >= m.mem.ram_size / PAGE_SIZE ||
	    !pa_range_is_free_ram(m.mem, pfn << PAGE_SHIFT, (u32)npages))
		return E_INVAL;
	return 0;
}

inline int check_kmem_reclaim(s32 caller) { return caller != PAGER_TID ? E_PERM : 0; }

} // namespace call_checks
