// Fault classification from the ARMv5 fault status and the small-page
// descriptor the kernel found for the faulting address.
#include <arch/mm.h>


u32 vm_prot_flags(pte_t pte)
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

void set_generic_fault_params(fault_data *fault)
{
	fault_kdata *k = fault->kdata;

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
	fault->reason = (vm_prot_flags(k->pte) & VM_READ) ? VM_WRITE : VM_READ;
}
