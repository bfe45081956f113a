// ARMv5 formats as the kernel reports them in a page fault or an exception.
#pragma once

#include <q7/abi/fault.h>
#include <q7/arch/arm/types.h>
#include <stddef.h>

// Second-level small-page descriptor: frame address in bits 31..12, the four
// access-permission fields AP3..AP0 in bits 11..4, C/B/type in bits 3..0.
typedef u32 pte_t;

#define PTE_FRAME_MASK 0xfffff000u
#define PTE_AP_MASK    0x00000ff0u
#define PTE_AP_RW      0x00000ff0u // all four AP fields 0b11: user read-write
#define PTE_AP_RO      0x00000aa0u // all four AP fields 0b10: user read-only
#define PTE_SMALL_PAGE 0x2u	   // descriptor type bits for a small page

// The fault message payload: message registers 1 to 5, in this order.
struct __attribute__((packed)) fault_kdata {
	u32 faulty_pc; // 0x00: pc of the faulting instruction
	u32 fsr;       // 0x04: fault status
	u32 far;       // 0x08: faulting data address
	s32 tid;       // 0x0c: faulting thread
	pte_t pte;     // 0x10: current descriptor of the faulting page, 0 if none
};
typedef fault_kdata fault_kdata_t;
static_assert(sizeof(fault_kdata) == 20);
static_assert(offsetof(fault_kdata, tid) == 12 && offsetof(fault_kdata, pte) == 16);

// The exception message payload: message registers 1 to 5, in this order.
// Its kinds (EXCEPTION_*) are in q7/abi/fault.h.
struct __attribute__((packed)) exception_kdata {
	u32 faulty_pc; // 0x00: pc of the instruction that raised it
	u32 kind;      // 0x04: EXCEPTION_*
	u32 address;   // 0x08: the data address of a data abort, else the instruction's
	s32 tid;       // 0x0c: the thread that raised it
	u32 fsr;       // 0x10: raw fault status, 0 for undefined instructions
};
typedef exception_kdata exception_kdata_t;
static_assert(sizeof(exception_kdata) == 20);
static_assert(offsetof(exception_kdata, kind) == 4 && offsetof(exception_kdata, address) == 8 &&
	      offsetof(exception_kdata, tid) == 12 && offsetof(exception_kdata, fsr) == 16);
