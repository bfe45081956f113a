// The user thread control block: one per thread, at the address the kernel
// publishes at UTCB_REF_ADDRESS while the thread runs.
#pragma once

#include <q7/abi/ipc.h>
#include <q7/abi/layout.h>
#include <q7/arch/arm/types.h>
#include <stddef.h>

struct utcb {
	u32 mr[UTCB_MR_COUNT];	  // 0x00: message registers 0..5, tag in mr[0]
	u32 tid;		  // 0x18
	unsigned long usr_handle; // 0x1c
};
static_assert(sizeof(utcb) == UTCB_SIZE);
static_assert(offsetof(utcb, mr) == UTCB_MR_OFFSET);
static_assert(offsetof(utcb, tid) == UTCB_TID_OFFSET);

// Read anew at every call: the word belongs to whichever thread runs.
static inline utcb *__Q7_ARM_Utcb(void)
{
	return *(utcb *volatile *)UTCB_REF_ADDRESS;
}
