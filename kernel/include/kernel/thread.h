// Threads, one per address space, and the rendezvous between them.
#pragma once

#include <kernel/arch.h>
#include <kernel/fast_calls.h>
#include <kernel/mm.h>
#include <q7/abi/errno.h>
#include <q7/lib/list.h>

#define MAX_THREADS 8

enum thread_state : u8 {
	T_FREE,	   // no such thread
	T_CREATED, // exists, not started yet
	T_READY,
	T_SENDING, // waiting for its partner to take a message (or its pager a fault)
	T_RECEIVING,
	T_STOPPED, // stopped for good
	T_HELD,	   // its pager has taken its exception; waits to be stopped
};

struct thread {
	regs ctx; // user registers while the thread is not running
	s32 tid;
	thread_state state;
	bool started;	     // exchange_registers gave it a pc and sp
	bool fault_pending;  // its outgoing message is a fault or exception record, not a send
	s32 pager;	     // where its faults go; TID_NONE for the pager itself
	s32 recv_from;	     // partner of the receive phase to come, or TID_NONE
	u32 msg[6];	     // outgoing message registers 0..5
	list_head senders;   // threads waiting to send to this one, oldest first
	list_head send_link; // this thread's place in its partner's senders
	space as;
};
// entry.S saves and restores a thread's registers through `current`.
static_assert(offsetof(thread, ctx) == 0);
// A power of two: threads[tid] is one shift of the id, folded into the load
// of each field, on every path that names a thread by id.
static_assert(sizeof(thread) == 128);
// What entry.S's one-page map and unmap read (kernel/fast_calls.h).
static_assert(sizeof(thread) == 1u << THREAD_SHIFT && offsetof(thread, state) == THREAD_STATE_OFFSET &&
	      offsetof(thread, as) + offsetof(space, l1) == THREAD_L1_OFFSET && T_FREE == THREAD_STATE_FREE &&
	      T_STOPPED == THREAD_STATE_STOPPED && MAX_THREADS == THREAD_COUNT && PAGER_TID == 0);

extern thread threads[MAX_THREADS];
extern thread *current;

// A thread by id; none for ids that were never handed out. Inline: every
// kernel call's checks ask it. One unsigned compare takes out both the
// negative ids and those past the table.
inline thread *find_thread(s32 tid)
{
	if ((u32)tid >= MAX_THREADS || threads[tid].state == T_FREE)
		return nullptr;
	return &threads[tid];
}
// A new thread in a new space; none when threads or tables run out.
thread *thread_create();
void thread_stop(thread *t);

// Send phase of ipc for `t` (registers already saved), then its receive
// phase. Leaves the result in t->ctx.r[0] unless `t` has to wait.
void ipc(thread *t, s32 to, s32 from);
// Turns a translation or permission fault of `t` into a message to its
// pager; `t` retries the instruction at t->ctx.pc once the pager has taken it.
void raise_fault(thread *t, u32 pc, u32 fsr, u32 far);
// Any other exception of `t` (EXCEPTION_* kind): a message to its pager,
// after which `t` is held, never to run again, until the pager stops it.
// `fsr` is the raw fault status, 0 for an undefined instruction.
void raise_exception(thread *t, u32 kind, u32 pc, u32 fsr, u32 address);

// A slice that ended while the pager ran: a tick that lands in the pager's
// turn ends the slice of the task it serves once the pager waits again.
// Dropping it would let a task that faults without pause keep the
// processor, since nearly every tick would then land in the pager.
extern bool slice_over;
// Makes `current` the thread to run next, loading its space: the pager
// whenever it is ready, else the task that ran last unless its slice is
// over (`rotate`, or a tick in the pager's turn), else the next ready task
// round-robin. Waits for an interrupt while nothing can run.
void run_next(bool rotate);
// run_next(false), the pager's turn after a task's fault without the rest
// of the pick.
void run_next_in_slice();
// An svc of the message entry code: the ipc and then run_next. entry.S
// passes the arguments as the svc found them in r0, r1 and r3 (the tag),
// the caller's record in r2.
extern "C" void handle_ipc(s32 to, s32 from, thread *t, u32 tag);

// The board as the argument checks see it.
struct board_view {
	u32 ram_size() const { return ::ram_size; }
	u32 kernel_end() const { return (u32)__kernel_end; }
	bool granted(u32 start, u32 end) const { return overlaps_granted(start, end); }
	call_checks::thread_phase phase(s32 tid) const
	{
		const thread *t = find_thread(tid);
		if (!t)
			return call_checks::NO_THREAD;
		if (t->state == T_STOPPED)
			return call_checks::STOPPED;
		if (t->state == T_CREATED)
			return t->started ? call_checks::STARTED : call_checks::CREATED;
		return call_checks::LIVE;
	}
};
static_assert(call_checks::machine_view<board_view>);

constexpr board_view board;
