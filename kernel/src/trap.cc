// The C++ side of every kernel entry: entry.S has saved the user registers
// in the running thread; do the work and pick the thread whose registers
// entry.S restores.
#include <kernel/console.h>
#include <kernel/irq.h>
#include <kernel/kip.h>
#include <kernel/syscall.h>
#include <kernel/thread.h>

namespace {

bool from_user(const regs *f)
{
	return (f->cpsr & PSR_MODE_MASK) == PSR_MODE_USR;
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

// A slice that ended while the pager ran: a tick that lands in the pager's
// turn ends the slice of the task it serves once the pager waits again.
// Dropping it would let a task that faults without pause keep the
// processor, since nearly every tick would then land in the pager.
bool slice_over;

void leave(bool rotate)
{
	slice_over = slice_over || rotate;
	thread *next = schedule(slice_over);
	if (!next)
		idle();
	if (next->tid != PAGER_TID)
		slice_over = false;
	if (next != current)
		space_activate(&next->as);
	current = next;
}

} // namespace

extern "C" void handle_svc(regs *f)
{
	if (!from_user(f))
		panic("svc in the kernel", f, 0, 0);
	u32 n = (f->cpsr & PSR_T) ? SYS_COUNT : sys_number_at(f->pc);
	bool rotate = do_syscall(current, n);
	leave(rotate);
}

extern "C" void handle_exception(regs *f, u32 kind)
{
	if (!from_user(f)) {
		u32 fsr = kind == EXC_DATA ? cp15::read_dfsr() : cp15::read_ifsr();
		panic(kind == EXC_IRQ ? "interrupt in the kernel" : "abort in the kernel", f, fsr, cp15::read_far());
	}
	thread *t = current;
	bool rotate = false;
	switch (kind) {
	case EXC_IRQ:
		// The pager is never preempted by the tasks: schedule picks it
		// whenever it is ready.
		rotate = irq_service();
		break;
	case EXC_DATA:
		raise_fault(t, f->pc, cp15::read_dfsr(), cp15::read_far());
		break;
	case EXC_PREFETCH:
		// A fetch reports its address as the pc; bit 8 tells the pager so.
		raise_fault(t, f->pc, cp15::read_ifsr() | FSR_PREFETCH, f->pc);
		break;
	default:
		if (t->tid == PAGER_TID)
			panic("undefined instruction in the pager", f, 0, 0);
		kprintf("KERNEL: thread %d stopped: undefined instruction at 0x%x\n", t->tid, f->pc);
		thread_stop(t);
		break;
	}
	leave(rotate);
}
