// Threads, scheduling and synchronous IPC.
//
// Scheduling: the pager (thread 0) runs whenever it is ready; tasks share
// the processor round-robin, each until it blocks, yields or its tick runs
// out. A message passes only registers: the sender's r3..r8 (or the fault
// or exception record the kernel built) land in the receiver's r3..r8.
#include <kernel/bench.h>
#include <kernel/console.h>
#include <kernel/irq.h>
#include <kernel/thread.h>
#include <q7/abi/ipc.h>
#include <q7/arch/arm/v5/mm.h>

thread threads[MAX_THREADS];
// Never null: entry.S saves the registers of any exception through it.
thread *current = &threads[0];

namespace {

s32 next_tid;
// The task that ran last, the pager's turns aside: a task whose fault the
// pager just served goes on with its time slice.
thread *last_task;

bool accepts(const thread *receiver, const thread *sender)
{
	return receiver->recv_from == TID_ANY || receiver->recv_from == sender->tid;
}

// A message is six words: two load/store-multiple pairs of three. The
// asm names the twelve words it reads and writes, no other memory, so the
// fields around stay in registers across it.
static_assert(sizeof(thread::msg) == 24);
using msg_words = u32[6];
void copy_msg(u32 *dst, const u32 *src)
{
	asm("ldmia %1!, {r2, r3, r12}\n\t"
	    "stmia %0!, {r2, r3, r12}\n\t"
	    "ldmia %1, {r2, r3, r12}\n\t"
	    "stmia %0, {r2, r3, r12}"
	    : "+r"(dst), "+r"(src), "=m"(*(msg_words *)dst)
	    : "m"(*(const msg_words *)src)
	    : "r2", "r3", "r12");
}

// What every delivery ends with, a send's or the kernel's fault message
// written straight into the pager: the message is in the receiver's r3..r8,
// and the receiver learns what else a receive tells it here, the one place:
// the sender's id goes back in r1, which the ipc stub stores in the utcb
// (q7/abi/ipc.h).
// The sender's id comes as a value, read before the message was written:
// the stores into the receiver's registers might otherwise have it read
// again.
void received(thread *receiver, s32 sender)
{
	receiver->ctx.r[0] = 0;
	receiver->ctx.r[1] = (u32)sender;
	receiver->recv_from = TID_NONE;
	receiver->state = T_READY;
	bench_delivered(receiver, &receiver->ctx.r[3]);
}

void deliver(thread *receiver, const thread *sender, const u32 *msg)
{
	const s32 tid = sender->tid;
	copy_msg(&receiver->ctx.r[3], msg);
	received(receiver, tid);
}

void receive(thread *t);

// An ipc whose send has been taken: on with its receive phase, or done.
// The result of a receive is set when its message comes. `from` is the
// sender's recv_from, which the message path has in a register still.
void ipc_send_done(thread *sender, s32 from)
{
	if (from != TID_NONE) {
		receive(sender);
	} else {
		sender->ctx.r[0] = 0;
		sender->state = T_READY;
	}
}

// A queued sender's message has been taken: a faulting thread retries its
// instruction, one that took an exception waits for its pager to stop it,
// an ipc caller goes on.
void send_done(thread *sender)
{
	if (sender->fault_pending) {
		sender->fault_pending = false;
		sender->state = sender->msg[0] == IPC_TAG_EXCEPTION ? T_HELD : T_READY;
		return;
	}
	ipc_send_done(sender, sender->recv_from);
}

// Hands `sender`'s message to `to` at once if `to` waits for it (true),
// else queues it there.
bool send(thread *sender, thread *to)
{
	if (to->state == T_RECEIVING && accepts(to, sender)) {
		deliver(to, sender, sender->msg);
		return true;
	}
	sender->state = T_SENDING;
	list_add_tail(&sender->send_link, &to->senders);
	return false;
}

// The oldest sender `t` accepts hands over its message; none: `t` waits.
[[gnu::noinline]] void take_from_senders(thread *t)
{
	for (thread &s : list_entries(&t->senders, &thread::send_link)) {
		if (!accepts(t, &s))
			continue;
		list_del(&s.send_link);
		deliver(t, &s, s.msg);
		send_done(&s);
		return;
	}
	t->state = T_RECEIVING;
}

void receive(thread *t)
{
	// Most receivers find nobody waiting: no scan to set up.
	if (list_empty(&t->senders))
		t->state = T_RECEIVING;
	else
		take_from_senders(t);
}

bool alive(const thread *t)
{
	return t && t->state != T_FREE && t->state != T_STOPPED;
}

void fail(thread *t, int err)
{
	t->ctx.r[0] = (u32)err;
	t->recv_from = TID_NONE;
	t->state = T_READY;
}

// Nobody may go on waiting for a thread that will never run again: not the
// threads queued to send to it, nor any thread whose receive phase names
// it, whether that phase is under way or still to come after a send queued
// at another thread. Such a send is taken back with the rest of its ipc.
void release_waiters(thread *t)
{
	// The first waiter each time: stopping a fault sender releases its own
	// waiters, who may be queued here too.
	while (!list_empty(&t->senders)) {
		thread *s = list_entry(t->senders.next, &thread::send_link);
		if (s->fault_pending) {
			// Its fault can never be served now.
			thread_stop(s);
		} else {
			list_del(&s->send_link);
			fail(s, E_INVAL);
		}
	}
	for (thread &r : threads) {
		if (r.recv_from != t->tid)
			continue;
		if (r.state == T_SENDING)
			list_del(&r.send_link);
		else if (r.state != T_RECEIVING)
			continue;
		fail(&r, E_INVAL);
	}
}

} // namespace

thread *thread_create()
{
	if (next_tid == MAX_THREADS)
		return nullptr;
	thread *t = &threads[next_tid];
	if (!space_create(&t->as))
		return nullptr;
	t->tid = next_tid++;
	t->state = T_CREATED;
	t->pager = TID_NONE;
	t->recv_from = TID_NONE;
	t->ctx.cpsr = PSR_MODE_USR | PSR_F; // FIQs are never routed; keep them masked
	INIT_LIST_HEAD(&t->senders);
	INIT_LIST_HEAD(&t->send_link);
	return t;
}

// Thread ids are never handed out again: a stale id names a stopped thread,
// never another task's space.
void thread_stop(thread *t)
{
	if (t->state == T_SENDING)
		list_del(&t->send_link);
	t->state = T_STOPPED;
	release_waiters(t);
	// The space goes with the thread; its frames are the pager's to reuse.
	// A thread stopped on its own fault still has its space in the MMU,
	// which must not walk tables given back, so the pager's takes over
	// until the next switch.
	if (t->tid == PAGER_TID)
		return;
	if (t == current)
		space_activate(&threads[PAGER_TID].as);
	space_destroy(&t->as);
}

namespace {

// The two phases of an ipc; inline in both of its callers.
[[gnu::always_inline]] inline void ipc_phases(thread *t, s32 to, s32 from, u32 tag)
{
	if (int r = call_checks::check_ipc(board, t->tid, to, from, tag)) {
		fail(t, r);
		return;
	}
	t->recv_from = from;
	if (to != TID_NONE) {
		thread *dest = &threads[to]; // the checks found it alive
		// The partner waits for this message: its registers come straight
		// from the sender's, with nothing staged in t->msg.
		if (dest->state == T_RECEIVING && accepts(dest, t)) {
			deliver(dest, t, &t->ctx.r[3]);
			ipc_send_done(t, from);
			return;
		}
		copy_msg(t->msg, &t->ctx.r[3]);
		send(t, dest); // queued: the partner takes it later
	} else if (from != TID_NONE) {
		receive(t);
	} else {
		t->ctx.r[0] = 0;
	}
}

} // namespace

void ipc(thread *t, s32 to, s32 from)
{
	ipc_phases(t, to, from, t->ctx.r[3]);
}

namespace {

// The live pager of `t`, or none; then `t` is stopped, or the kernel
// panics if `t` is the pager itself.
thread *pager_of(thread *t, const char *unserved, u32 fsr, u32 far)
{
	thread *pager = find_thread(t->pager);
	if (alive(pager))
		return pager;
	if (t->tid == PAGER_TID)
		panic(unserved, &t->ctx, fsr, far);
	thread_stop(t);
	return nullptr;
}

// Sends `t`'s message, already in t->msg, to its pager as the kernel's.
void send_from_kernel(thread *t, thread *pager)
{
	t->fault_pending = true;
	t->recv_from = TID_NONE;
	if (send(t, pager))
		send_done(t);
}

void report_unserved_fault(const thread *t, u32 pc, u32 far)
{
	kprintf("KERNEL: thread %d stopped: fault at 0x%x (pc 0x%x) with no pager to serve it\n", t->tid, far,
		pc);
}

} // namespace

void raise_fault(thread *t, u32 pc, u32 fsr, u32 far)
{
	thread *pager = pager_of(t, "unserved fault in the pager", fsr, far);
	if (!pager) {
		report_unserved_fault(t, pc, far);
		return;
	}
	u32 va = (fsr & FSR_PREFETCH) ? pc : far;
	const fault_kdata k = {pc, fsr, far, t->tid, lookup_pte(&t->as, va)};
	static_assert(sizeof(k) == 5 * sizeof(t->msg[0]));
	// The pager already waits in its receive, as it nearly always does: the
	// message goes straight into its registers, and `t`, whose message is
	// taken at once, stays ready to retry its access once the pager is done.
	// Everything else (a pager busy, or waiting for another thread) queues
	// the message as any send.
	if (pager->state == T_RECEIVING && accepts(pager, t)) {
		t->recv_from = TID_NONE;
		pager->ctx.r[3] = IPC_TAG_PAGE_FAULT;
		__builtin_memcpy(&pager->ctx.r[4], &k, sizeof(k));
		received(pager, k.tid);
		return;
	}
	t->msg[0] = IPC_TAG_PAGE_FAULT;
	__builtin_memcpy(&t->msg[1], &k, sizeof(k));
	send_from_kernel(t, pager);
}

void raise_exception(thread *t, u32 kind, u32 pc, u32 fsr, u32 address)
{
	bool undef = kind == EXCEPTION_UNDEFINED;
	thread *pager =
		pager_of(t, undef ? "undefined instruction in the pager" : "unserved fault in the pager", fsr,
			 address);
	if (!pager) {
		if (undef)
			kprintf("KERNEL: thread %d stopped: undefined instruction at 0x%x\n", t->tid, pc);
		else
			report_unserved_fault(t, pc, address);
		return;
	}
	const exception_kdata e = {pc, kind, address, t->tid, fsr};
	static_assert(sizeof(e) == 5 * sizeof(t->msg[0]));
	t->msg[0] = IPC_TAG_EXCEPTION;
	__builtin_memcpy(&t->msg[1], &e, sizeof(e));
	send_from_kernel(t, pager);
}

namespace {

// Picks who runs next. `rotate`: a task's time slice is over.
thread *schedule(bool rotate)
{
	thread *const pager = &threads[PAGER_TID];
	// current is never null, and is the pager or a task.
	if (current != pager)
		last_task = current;
	if (pager->state == T_READY)
		return pager;
	thread *const last = last_task;
	// The pager has served the task that ran, or that task has called a
	// partner which answered at once: it goes on with its slice.
	if (last && last->state == T_READY && !rotate)
		return last;
	// Round-robin over the tasks made so far (threads 1 up to next_tid),
	// starting after the last one and ending with it.
	thread *const first = &threads[1], *const end = &threads[next_tid];
	thread *from = last ? last : end - 1;
	for (thread *t = from + 1; t < end; t++)
		if (t->state == T_READY)
			return t;
	for (thread *t = first; t <= from; t++)
		if (t->state == T_READY)
			return t;
	return nullptr;
}

// Nothing can run: nothing but an interrupt could change that, and no
// interrupt makes a thread ready, so the machine waits here for good.
[[noreturn]] void idle()
{
	for (;;) {
		cp15::wait_for_interrupt();
		irq_service();
	}
}

} // namespace

bool slice_over;

namespace {

[[gnu::always_inline]] inline void switch_to_next(bool rotate)
{
	slice_over = slice_over || rotate;
	thread *next = schedule(slice_over);
	if (!next)
		idle();
	if (next != &threads[PAGER_TID])
		slice_over = false;
	if (next != current)
		space_activate(&next->as);
	current = next;
}

} // namespace

void run_next(bool rotate)
{
	switch_to_next(rotate);
}

void run_next_in_slice()
{
	// The pager, ready once it has taken a task's fault, is schedule's
	// first pick, and a slice that goes on needs nothing else of it.
	thread *const pager = &threads[PAGER_TID];
	if (pager->state == T_READY && current != pager) {
		last_task = current;
		space_activate(&pager->as);
		current = pager;
		return;
	}
	switch_to_next(false);
}

// The message path in one piece, with nothing called: a round trip between
// two tasks runs it twice.
extern "C" void handle_ipc(s32 to, s32 from, thread *t, u32 tag)
{
	bench_ipc(t);
	ipc_phases(t, to, from, tag);
	// The pager waits again, the task it served is ready and its slice
	// goes on: straight back to that task, as schedule would pick it.
	if (t == &threads[PAGER_TID] && t->state != T_READY && !slice_over) {
		thread *const task = last_task;
		if (task && task->state == T_READY) {
			space_activate(&task->as);
			current = task;
			return;
		}
	}
	switch_to_next(false);
}
