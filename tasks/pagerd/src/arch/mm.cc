// Fault classification from the ARMv5 fault status and the small-page
// descriptor the kernel found for the faulting address.
#include <arch/mm.h>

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
