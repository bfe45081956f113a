// The ARMv5 side of a fault: decoding the kernel's fault record.
#pragma once

#include <q7/arch/arm/v5/mm.h>
#include <vm_area.h>

struct tcb;

// The fault record where the pager holds it: in its copy of the message
// registers, word aligned. The record itself is packed (it may lie anywhere
// in a message), so through its own type each field would be read a byte at
// a time; through this one each is one load.
typedef fault_kdata __attribute__((aligned(4))) aligned_fault_kdata;

// The one fault being served; lives on the fault entry's stack.
struct fault_data {
	aligned_fault_kdata *kdata; // 0x00: as received, word aligned
	u32 reason;		    // 0x04: VM_READ or VM_WRITE after classification
	u32 address;		    // 0x08: faulting address, not page-aligned
	vm_area *vma;		    // 0x0c: region holding address, or none
	tcb *task;		    // 0x10: faulting task
	u32 prot;		    // 0x14: vm_prot_flags of kdata->pte, set with the reason
};
static_assert(sizeof(fault_data) == 24);

// VM_NONE, VM_READ | VM_EXEC or VM_READ | VM_WRITE | VM_EXEC. Inline: the
// fault path asks up to three times per fault.
inline u32 vm_prot_flags(pte_t pte)
{
	const u32 rw_flags = PTE_AP_RW, ro_flags = PTE_AP_RO;
	u32 ap = pte & PTE_AP_MASK;

	// No execute-never bit at this level: a readable page is executable too.
	if (ap == ro_flags)
		return VM_READ | VM_EXEC;
	if (ap == rw_flags)
		return VM_READ | VM_WRITE | VM_EXEC;
	// Empty, user-no-access and mixed sub-page permissions: not accessible.
	return VM_NONE;
}

// The reason, address and descriptor's access of the fault in fault->kdata:
// inline, since every fault's entry asks; set_generic_fault_params is the
// same out of line.
inline void classify_fault(fault_data *fault)
{
	aligned_fault_kdata *k = fault->kdata;

	fault->prot = vm_prot_flags(k->pte);
	if (k->fsr & FSR_PREFETCH) {
		fault->reason = VM_READ;
		fault->address = k->faulty_pc;
		return;
	}
	fault->address = k->far;
	// The abort does not say whether a data access was a load or a store: a
	// page not accessible is served as a read first, so a fault on a
	// readable page is taken for a store (and refused where the page is
	// writable already).
	fault->reason = (fault->prot & VM_READ) ? VM_WRITE : VM_READ;
}

void set_generic_fault_params(fault_data *fault);
// A fault message's record, in the caller's copy of the message registers.
void page_fault_handler(aligned_fault_kdata *fkdata);

// A whole frame copied or cleared through the pager's window: both pages
// mapped and page-aligned. The fault path's fill, at the fewest instructions
// the core needs for it.
void copy_frame(void *to, const void *from);
void clear_frame(void *page);
