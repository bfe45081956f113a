// What the kernel reports in a page-fault message (fault_kdata in
// q7/arch/arm/v5/mm.h): ARMv5 fault status values, and the bit it adds for
// an instruction fetch. Usable from assembly.
#pragma once

#include <q7/abi/const.h>

// Fault status (FSR bits 3..0) of the faults a pager serves.
#define FSR_TRANSLATION_SECTION	0x5	// no second-level table for the address
#define FSR_TRANSLATION_PAGE	0x7	// no small page for the address
#define FSR_PERMISSION_PAGE	0xf	// a page is mapped, but not for this access

// Set in a fault message's status for a prefetch (instruction fetch) abort.
#define FSR_PREFETCH	Q7_U(0x100)
