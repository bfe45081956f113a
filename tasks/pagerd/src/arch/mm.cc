// Fault classification from the ARMv5 fault status and the small-page
// descriptor the kernel found for the faulting address (arch/mm.h).
#include <arch/mm.h>

void set_generic_fault_params(fault_data *fault)
{
	classify_fault(fault);
}
