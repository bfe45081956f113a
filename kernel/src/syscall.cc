// The kernel operations. Arguments arrive in the caller's saved registers
// as the entry convention places them (q7_map's fifth in r4); every one is
// checked, and a bad one is a negative result. The argument checks are the
// twin's too (q7/lib/call_checks.h); buffers are checked here.
#include <kernel/boot.h>
#include <kernel/console.h>
#include <kernel/kip.h>
#include <kernel/syscall.h>
#include <q7/abi/calls.h>
#include <q7/abi/fault.h>

namespace {

// Not a result: the operation set r0 itself, or waits, or will run again.
constexpr int KEEP = 1;

// A buffer the kernel must touch is not accessible: the caller takes the
// page fault its own access would have taken, and the svc runs again once
// its pager has taken the fault message. Nothing was done yet, so the
// operation simply starts over.
int user_fault(thread *t, u32 va, u32 len, user_access how)
{
	u32 first = va & ~PAGE_MASK;
	u32 pages = (u32)(((u64)va + len - first + PAGE_MASK) >> 12);
	thread *pager = find_thread(t->pager);
	if (!va_range_is_user(first, pages) || !pager || pager->state == T_STOPPED)
		return E_FAULT;
	// The first page the access would fault on.
	u32 far = va;
	for (u32 i = 0; i < pages && user_range_ok(&t->as, far, 1, how); i++)
		far = first + (i + 1) * PAGE_SIZE;
	pte_t pte = lookup_pte(&t->as, far);
	u32 fsr = pte ? FSR_PERMISSION_PAGE
		      : (t->as.l1[far >> SECTION_SHIFT] ? FSR_TRANSLATION_PAGE : FSR_TRANSLATION_SECTION);
	t->ctx.pc -= 4;
	raise_fault(t, t->ctx.pc, fsr, far);
	return KEEP;
}

// The caller's space is the active one: the kernel writes through the
// caller's own addresses, so no second alias of the frame enters the cache.
// Every page of the range was checked, so the copy itself cannot fault.
int copy_out(thread *t, u32 va, const void *src, u32 len)
{
	if (!user_range_ok(&t->as, va, len, UA_WRITE))
		return user_fault(t, va, len, UA_WRITE);
	__builtin_memcpy((void *)va, src, len); // lib.cc's
	return 0;
}

int copy_in(thread *t, void *dst, u32 va, u32 len)
{
	if (!user_range_ok(&t->as, va, len, UA_READ))
		return user_fault(t, va, len, UA_READ);
	__builtin_memcpy(dst, (const void *)va, len);
	return 0;
}

int sys_map(thread *t)
{
	const u32 *a = t->ctx.r;
	u32 phys = a[0], virt = a[1], npages = a[2], flags = a[3];
	s32 tid = (s32)a[4];
	if (int r = call_checks::check_map(board, t->tid, phys, virt, npages, flags, tid))
		return r;
	space *as = &threads[tid].as; // the checks found it has a space
	u32 ap = flags == MAP_USR_RW ? L2_AP_USER_RW : L2_AP_USER_RO;
	int r = 0;
	// One page, as nearly every call maps: no loop to set up.
	if (npages == 1)
		r = map_page(as, virt, phys, ap) ? 0 : E_NOMEM;
	else
		for (u32 i = 0; i < npages && r == 0; i++)
			if (!map_page(as, virt + i * PAGE_SIZE, phys + i * PAGE_SIZE, ap))
				r = E_NOMEM;
	cp15::flush_all();
	return r;
}

} // namespace

// entry.S's one-page map, whose checks passed, where the megabyte has no
// coarse table yet. Like sys_map, it flushes also when no table is left.
extern "C" int map_in_new_table(thread *target, u32 phys, u32 virt, u32 flags)
{
	u32 ap = flags == MAP_USR_RW ? L2_AP_USER_RW : L2_AP_USER_RO;
	if (map_page_new_table(&target->as, virt, phys, ap))
		return 0;
	cp15::flush_all();
	return E_NOMEM;
}

namespace {

int sys_unmap(thread *t)
{
	const u32 *a = t->ctx.r;
	u32 virt = a[0], npages = a[1];
	s32 tid = (s32)a[2];
	if (int r = call_checks::check_unmap(board, t->tid, virt, npages, tid))
		return r;
	space *as = &threads[tid].as; // the checks found it has a space
	if (npages == 1)
		unmap_page(as, virt);
	else
		for (u32 i = 0; i < npages; i++)
			unmap_page(as, virt + i * PAGE_SIZE);
	cp15::flush_all();
	return 0;
}

int sys_kread(thread *t)
{
	u32 request = t->ctx.r[0], buf = t->ctx.r[1];
	if (int r = call_checks::check_kread(t->tid, request))
		return r;
	switch (request) {
	case KDATA_PAGE_MAP: return copy_out(t, buf, &page_map, sizeof(page_map));
	case KDATA_BOOTDESC_SIZE:
		return copy_out(t, buf, &boot_desc->desc_size, sizeof(boot_desc->desc_size));
	case KDATA_BOOTDESC: return copy_out(t, buf, boot_desc, (u32)boot_desc->desc_size);
	default: return E_INVAL;
	}
}

int sys_getid(thread *t)
{
	task_ids ids = {t->tid, t->tid}; // one thread per space: the ids agree
	return copy_out(t, t->ctx.r[0], &ids, sizeof(ids));
}

int sys_thread_control(thread *t)
{
	u32 action = t->ctx.r[0], buf = t->ctx.r[1];
	if (int r = call_checks::check_thread_control(t->tid, action))
		return r;
	if (action == THREAD_CREATE) {
		// The buffer first: a retried create must not make a second thread.
		if (!user_range_ok(&t->as, buf, sizeof(task_ids), UA_WRITE))
			return user_fault(t, buf, sizeof(task_ids), UA_WRITE);
		thread *n = thread_create();
		if (!n)
			return E_NOMEM;
		task_ids ids = {n->tid, n->tid};
		return copy_out(t, buf, &ids, sizeof(ids));
	}
	task_ids ids;
	if (int r = copy_in(t, &ids, buf, sizeof(ids)))
		return r;
	if (int r = call_checks::check_thread_target(board, action, ids.tid))
		return r;
	thread *n = find_thread(ids.tid);
	if (action == THREAD_RUN) {
		n->state = T_READY;
		return 0;
	}
	thread_stop(n);
	return 0;
}

int sys_exchange_registers(thread *t)
{
	u32 pc = t->ctx.r[0], sp = t->ctx.r[1];
	s32 pager = (s32)t->ctx.r[2], tid = (s32)t->ctx.r[3];
	if (int r = call_checks::check_exchange_registers(board, t->tid, pc, sp, pager, tid))
		return r;
	thread *n = find_thread(tid);
	n->ctx.pc = pc;
	n->ctx.sp = sp;
	n->pager = pager;
	n->started = true;
	return 0;
}

int sys_kmem_grant(thread *t)
{
	u32 pfn = t->ctx.r[0];
	s32 npages = (s32)t->ctx.r[1];
	if (int r = call_checks::check_kmem_grant(board, t->tid, pfn, npages))
		return r;
	return mm_grant(pfn, (u32)npages);
}

// handle_svc runs most ipcs itself, without the set-up of the rest.
int sys_ipc(thread *t)
{
	ipc(t, (s32)t->ctx.r[0], (s32)t->ctx.r[1]);
	return KEEP;
}

int sys_thread_switch(thread *)
{
	return 0;
}

// The kernel keeps what it was granted: there is never anything to give back.
int sys_kmem_reclaim(thread *t)
{
	u32 pfn_p = t->ctx.r[0], npages_p = t->ctx.r[1];
	if (int r = call_checks::check_kmem_reclaim(t->tid))
		return r;
	// Writing one word and then faulting on the other is harmless: the
	// retry writes the same again.
	const u32 zero = 0;
	if (int r = copy_out(t, npages_p, &zero, 4))
		return r;
	return copy_out(t, pfn_p, &zero, 4);
}

} // namespace

// Every operation by its number, and past them the refusal of a number
// with no operation: one indexed load and a call.
using operation = int (*)(thread *);
constexpr operation operations[OP_COUNT + 1] = {
#define X(name, ...) sys_##name,
	Q7_OPS(X)
#undef X
		[](thread *){return E_NOSYS;
}
,
}
;

// entry.S sends an svc of the message entry code to handle_ipc, and runs a
// one-page map or unmap by the pager itself; every other svc comes here.
static_assert(KIP_ENTRY_RETURN(OP_IPC) == KIP_ADDRESS + KIP_ENTRY_OFFSET + 4 &&
	      KIP_ENTRY_RETURN(OP_MAP) - KIP_ENTRY_RETURN(OP_IPC) == 8 &&
	      KIP_ENTRY_RETURN(OP_UNMAP) - KIP_ENTRY_RETURN(OP_IPC) == 16);

extern "C" void handle_svc(regs *f)
{
	thread *t = current; // f is its ctx
	// One test for both: user mode, ARM state. An svc in Thumb state is no
	// operation's entry code.
	u32 n = op_number_at(f->pc);
	if ((f->cpsr & (PSR_MODE_MASK | PSR_T)) != PSR_MODE_USR) {
		if ((f->cpsr & PSR_MODE_MASK) != PSR_MODE_USR)
			panic("svc in the kernel", f, 0, 0);
		n = OP_COUNT;
	}
	int r = operations[n](t);
	if (r != KEEP)
		t->ctx.r[0] = (u32)r;
	// Only thread_switch gives up the rest of the slice.
	bool rotate = n == OP_THREAD_SWITCH;
	// The pager runs whenever it is ready: after its other calls it simply
	// goes on, with nothing to pick.
	if (t == &threads[PAGER_TID] && t->state == T_READY) {
		if (rotate)
			slice_over = true;
	} else
		run_next(rotate);
}
