// What the kernel reports in a page-fault message (fault_kdata in
// q7/arch/arm/v5/mm.h) and in an exception message (exception_kdata there):
// ARMv5 fault status values, the bit it adds for an instruction fetch, and
// the kinds of exception. Usable from assembly.
#pragma once

#include <q7/abi/const.h>

// Fault status: FSR bits 3..0, with bit 10 (set by later cores only) as bit 4.
#define FSR_ALIGNMENT		   0x1 // also 0x3
#define FSR_DEBUG		   0x2 // a breakpoint (bkpt) or other debug event
#define FSR_ALIGNMENT_3		   0x3
#define FSR_EXTERNAL_TRANSLATION_1 0x4 // external abort on a first-level table walk
#define FSR_TRANSLATION_SECTION	   0x5 // no second-level table for the address
#define FSR_EXTERNAL_TRANSLATION_2 0x6 // external abort on a second-level table walk
#define FSR_TRANSLATION_PAGE	   0x7 // no small page for the address
#define FSR_EXTERNAL_SECTION	   0x8 // external abort on a section access
#define FSR_DOMAIN_SECTION	   0x9
#define FSR_EXTERNAL_PAGE	   0xa // external abort on a page access
#define FSR_DOMAIN_PAGE		   0xb
#define FSR_EXTERNAL_LINEFETCH_1   0xc // external abort on a first-level line fetch
#define FSR_PERMISSION_SECTION	   0xd
#define FSR_EXTERNAL_LINEFETCH_2   0xe // external abort on a second-level line fetch
#define FSR_PERMISSION_PAGE	   0xf // a page is mapped, but not for this access
#define FSR_IMPRECISE_EXTERNAL	   0x16
#define FSR_PARITY		   0x18

// Set in a fault message's status for a prefetch (instruction fetch) abort.
#define FSR_PREFETCH Q7_U(0x100)

// Kinds of exception the kernel reports in an exception message: every abort
// that is not a translation or permission fault, and every undefined
// instruction a task executes.
#define EXCEPTION_ALIGNMENT 1 // FSR_ALIGNMENT, FSR_ALIGNMENT_3
#define EXCEPTION_DEBUG	    2 // FSR_DEBUG
#define EXCEPTION_EXTERNAL_ABORT \
	3 // the bus refused the access: FSR_EXTERNAL_*, FSR_IMPRECISE_EXTERNAL, FSR_PARITY
#define EXCEPTION_DOMAIN    4 // FSR_DOMAIN_*
#define EXCEPTION_UNDEFINED 5 // an undefined instruction or coprocessor access
#define EXCEPTION_UNKNOWN   6 // any other status
