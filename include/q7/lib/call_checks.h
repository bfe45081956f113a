// The argument checks of the kernel operations, shared by the board's kernel
// and the twin so that both refuse the same calls with the same results.
// Each check_* returns 0 when the operation may go ahead, else its result.
// The checks see the machine through a view, a small record each side
// provides with these members (see `machine_view` below): how much RAM
// there is, where the kernel's own memory ends, what was granted to the
// kernel, and each thread's phase. The checks are templates over the view,
// so that the kernel's compile down to its own loads, with no call through
// a function pointer. Buffers the kernel must touch are checked by the
// kernel alone, against the caller's page tables; the twin's pager runs in
// host memory.
#pragma once

#include <q7/abi/calls.h>
#include <q7/abi/errno.h>
#include <q7/abi/ipc.h>
#include <q7/abi/layout.h>
#include <q7/arch/arm/types.h>

namespace call_checks {

enum thread_phase : u8 {
	NO_THREAD, // never handed out
	CREATED,   // exists, without a pc and sp yet
	STARTED,   // has its pc and sp, has not run
	LIVE,	   // has run: ready, waiting or held, until it is stopped
	STOPPED,
};

// No <concepts> on the board: the result types of a view's members.
template <class T, class U>
constexpr bool same_type = false;
template <class T>
constexpr bool same_type<T, T> = true;
template <class T>
concept same_u32 = same_type<T, u32>;
template <class T>
concept same_bool = same_type<T, bool>;
template <class T>
concept same_phase = same_type<T, thread_phase>;

// What a view provides; checked where each side instantiates the checks.
template <class V>
concept machine_view = requires(const V &m, u32 start, u32 end, s32 tid)
{
	{
		m.ram_size()
		} -> same_u32; // bytes of RAM from physical 0
	{
		m.kernel_end()
		} -> same_u32; // first byte past the kernel's own memory
	{
		m.granted(start, end)
		} -> same_bool; // whether [start, end) meets memory granted to the kernel
	{
		m.phase(tid)
		} -> same_phase;
};

constexpr bool overlaps(u32 start, u32 end, u32 lo, u32 hi)
{
	return start < hi && lo < end;
}

// The kernel's virtual ranges in order: RAM from 0, the device window, the
// kip page and everything above it.
static_assert(0 < KERNEL_RAM_END && KERNEL_RAM_END <= KERNEL_DEVICE_WINDOW &&
	      KERNEL_DEVICE_WINDOW < KERNEL_DEVICE_WINDOW_END && KERNEL_DEVICE_WINDOW_END <= KIP_ADDRESS &&
	      (KIP_ADDRESS & PAGE_MASK) == 0);

// npages pages at va, all outside the kernel's ranges of every space: the
// range lies between the end of RAM's and the kip page, and misses the
// device window. In 32 bits: once va <= KIP_ADDRESS and npages fits in
// what lies between, the range's end is at most KIP_ADDRESS. Each pair of
// bounds is one unsigned compare (x - lo < hi - lo holds for lo <= x < hi
// alone, and npages - 1 wraps when npages is 0), so a kernel call pays a
// handful of instructions for it.
constexpr bool va_range_is_user(u32 va, u32 npages)
{
	if ((va & PAGE_MASK) || va - KERNEL_RAM_END >= KIP_ADDRESS - KERNEL_RAM_END ||
	    npages - 1 >= (KIP_ADDRESS - va) >> PAGE_SHIFT)
		return false;
	u32 end = va + npages * PAGE_SIZE;
	return !overlaps(va, end, KERNEL_DEVICE_WINDOW, KERNEL_DEVICE_WINDOW_END);
}

// npages frames at pa that a task may be given: RAM the kernel does not
// own. The range's end is checked against the end of RAM without forming
// it first, so it fits in 32 bits when passed on; the bounds are unsigned
// compares as above.
template <machine_view V>
inline bool pa_range_is_free_ram(const V &m, u32 pa, u32 npages)
{
	if ((pa & PAGE_MASK) || npages - 1 >= KERNEL_RAM_END / PAGE_SIZE)
		return false;
	const u32 ram = m.ram_size();
	if (pa > ram || npages > (ram - pa) >> PAGE_SHIFT)
		return false;
	u32 end = pa + npages * PAGE_SIZE;
	return pa >= m.kernel_end() && !m.granted(pa, end);
}

// A space whose mappings the pager may change.
template <machine_view V>
inline bool has_space(const V &m, s32 tid)
{
	thread_phase p = m.phase(tid);
	return p != NO_THREAD && p != STOPPED;
}

// The tests on the registers alone come first, joined into one branch, and
// the virtual range before the physical one, whose view members load what
// they need: fewer values live at once, so a one-page map is checked in
// about 50 instructions. Every refusal past the caller's is E_INVAL, so
// the order changes no result.
template <machine_view V>
inline int check_map(const V &m, s32 caller, u32 phys, u32 virt, u32 npages, u32 flags, s32 tid)
{
	static_assert(MAP_USR_RW == 0 && MAP_USR_RO == 1, "flags > MAP_USR_RO tells the bad ones");
	if (caller != PAGER_TID)
		return E_PERM;
	if ((((phys | virt) & PAGE_MASK) | (flags > MAP_USR_RO)) || !va_range_is_user(virt, npages) ||
	    !has_space(m, tid) || !pa_range_is_free_ram(m, phys, npages))
		return E_INVAL;
	return 0;
}

template <machine_view V>
inline int check_unmap(const V &m, s32 caller, u32 virt, u32 npages, s32 tid)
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
	return request == KDATA_PAGE_MAP || request == KDATA_BOOTDESC || request == KDATA_BOOTDESC_SIZE
		       ? 0
		       : E_INVAL;
}

// Before the id record is read: THREAD_CREATE writes it, the others read it.
inline int check_thread_control(s32 caller, u32 action)
{
	if (caller != PAGER_TID)
		return E_PERM;
	return action == THREAD_CREATE || action == THREAD_RUN || action == THREAD_STOP ? 0 : E_INVAL;
}

// THREAD_RUN or THREAD_STOP of `tid`, from the record read.
template <machine_view V>
inline int check_thread_target(const V &m, u32 action, s32 tid)
{
	if (action == THREAD_RUN)
		return m.phase(tid) == STARTED ? 0 : E_INVAL;
	return has_space(m, tid) && tid != PAGER_TID ? 0 : E_INVAL;
}

// Only a thread that has not run yet: a running one may be anywhere inside
// an operation. Its pager must be another live thread.
template <machine_view V>
inline int check_exchange_registers(const V &m, s32 caller, u32 pc, u32 sp, s32 pager, s32 tid)
{
	if (caller != PAGER_TID)
		return E_PERM;
	thread_phase p = m.phase(tid);
	if ((p != CREATED && p != STARTED) || !has_space(m, pager) || pager == tid || (pc & 3) ||
	    !va_range_is_user(pc & ~PAGE_MASK, 1) || !va_range_is_user((sp - 1) & ~PAGE_MASK, 1))
		return E_INVAL;
	return 0;
}

template <machine_view V>
inline int check_kmem_grant(const V &m, s32 caller, u32 pfn, s32 npages)
{
	if (caller != PAGER_TID)
		return E_PERM;
	if (npages <= 0 || pfn >= m.ram_size() / PAGE_SIZE ||
	    !pa_range_is_free_ram(m, pfn << PAGE_SHIFT, (u32)npages))
		return E_INVAL;
	return 0;
}

inline int check_kmem_reclaim(s32 caller)
{
	return caller != PAGER_TID ? E_PERM : 0;
}

// Any thread may send and receive, but not a fault or exception message,
// which come from the kernel alone, nor to or from itself or a thread that
// is gone or never was: such a call could never end. A call's partner (from
// == to) is checked once, as the receiver of its send.
template <machine_view V>
inline int check_ipc(const V &m, s32 caller, s32 to, s32 from, u32 tag)
{
	if (to != TID_NONE) {
		if (tag == IPC_TAG_PAGE_FAULT || tag == IPC_TAG_EXCEPTION)
			return E_PERM;
		if (!has_space(m, to) || to == caller)
			return E_INVAL;
	}
	if (from != TID_NONE && from != TID_ANY && from != to && (!has_space(m, from) || from == caller))
		return E_INVAL;
	return 0;
}

} // namespace call_checks
