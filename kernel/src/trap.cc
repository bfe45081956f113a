// The C++ side of every kernel entry: entry.S has saved the user registers
// in the running thread; do the work and pick the thread whose registers
// entry.S restores.
#include <kernel/bench.h>
#include <kernel/console.h>
#include <kernel/irq.h>
#include <kernel/kip.h>
#include <kernel/thread.h>
#include <q7/arch/arm/v5/mm.h>

namespace {

bool from_user(const regs *f)
{
	return (f->cpsr & PSR_MODE_MASK) == PSR_MODE_USR;
}

// The fault status of an abort: FSR bits 3..0, with bit 10 (set by later
// cores only) as bit 4.
constexpr u32 fault_status(u32 fsr)
{
	return (fsr & 0xf) | ((fsr >> 6) & 0x10);
}

// Translation and permission faults, of a section or a page, are
// the pager's to serve; every other abort is an exception of the task.
constexpr bool is_page_fault_status(u32 fsr)
{
	u32 status = fault_status(fsr);
	return status == FSR_TRANSLATION_SECTION || status == FSR_TRANSLATION_PAGE ||
	       status == FSR_PERMISSION_SECTION || status == FSR_PERMISSION_PAGE;
}

// The same in one test: the four statuses are those with bits 0 and 2 set
// and bit 4 (FSR bit 10) clear, whatever bits 1 and 3 are.
constexpr u32 PAGE_FAULT_MASK = 0x405, PAGE_FAULT_BITS = 0x005;
constexpr bool is_page_fault(u32 fsr)
{
	return (fsr & PAGE_FAULT_MASK) == PAGE_FAULT_BITS;
}

constexpr bool same_page_faults()
{
	for (u32 fsr = 0; fsr < 0x800; fsr++)
		if (is_page_fault(fsr) != is_page_fault_status(fsr))
			return false;
	return true;
}
static_assert(same_page_faults(), "the one-test page fault agrees with the status rule");

u32 abort_kind(u32 fsr)
{
	switch (fault_status(fsr)) {
	case FSR_ALIGNMENT:
	case FSR_ALIGNMENT_3: return EXCEPTION_ALIGNMENT;
	case FSR_DEBUG: return EXCEPTION_DEBUG;
	case FSR_EXTERNAL_TRANSLATION_1:
	case FSR_EXTERNAL_TRANSLATION_2:
	case FSR_EXTERNAL_SECTION:
	case FSR_EXTERNAL_PAGE:
	case FSR_EXTERNAL_LINEFETCH_1:
	case FSR_EXTERNAL_LINEFETCH_2:
	case FSR_IMPRECISE_EXTERNAL:
	case FSR_PARITY: return EXCEPTION_EXTERNAL_ABORT;
	case FSR_DOMAIN_SECTION:
	case FSR_DOMAIN_PAGE: return EXCEPTION_DOMAIN;
	default: return EXCEPTION_UNKNOWN;
	}
}

// An abort of `t`; `prefetch` is FSR_PREFETCH for an instruction fetch, 0
// for a data access. An exception message carries the status as it was.
[[gnu::always_inline]] inline void raise_abort(thread *t, u32 pc, u32 fsr, u32 far, u32 prefetch)
{
	if (is_page_fault(fsr))
		raise_fault(t, pc, fsr | prefetch, far);
	else
		raise_exception(t, abort_kind(fsr), pc, fsr, far);
}

} // namespace

// A task's data abort, nearly always a page fault for its pager: entry.S
// comes here with it straight.
extern "C" void handle_data_abort(regs *f)
{
	if (!from_user(f))
		panic("abort in the kernel", f, cp15::read_dfsr(), cp15::read_far());
	raise_abort(current, f->pc, cp15::read_dfsr(), cp15::read_far(), 0);
	run_next_in_slice();
}

extern "C" void handle_exception(regs *f, u32 kind)
{
	if (!from_user(f))
		panic(kind == EXC_IRQ ? "interrupt in the kernel" : "abort in the kernel", f, cp15::read_ifsr(),
		      cp15::read_far());
	// entry.S takes 4 from the return address of every undefined
	// instruction; in Thumb state it points only 2 past the instruction.
	if (kind == EXC_UNDEF && (f->cpsr & PSR_T))
		f->pc += 2;
	thread *t = current;
	bool rotate = false;
	switch (kind) {
	case EXC_IRQ:
		// The pager is never preempted by the tasks: schedule picks it
		// whenever it is ready.
		rotate = irq_service();
		break;
	case EXC_PREFETCH:
		// A fetch reports its address as the pc; bit 8 tells the pager so.
		raise_abort(t, f->pc, cp15::read_ifsr(), f->pc, FSR_PREFETCH);
		break;
	case EXC_UNDEF: raise_exception(t, EXCEPTION_UNDEFINED, f->pc, 0, f->pc); break;
	default:
		// FIQs stay masked in user mode: nothing else reaches here.
		raise_exception(t, EXCEPTION_UNKNOWN, f->pc, 0, f->pc);
		break;
	}
	if (rotate)
		run_next(true);
	else
		run_next_in_slice();
}
