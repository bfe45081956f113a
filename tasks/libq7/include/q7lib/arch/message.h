// Message registers of the running thread, and the tags carried in register 0.
#pragma once

#include <q7lib/arch/utcb.h>

#define IPC_TAG_PAGE_FAULT	0	// from the kernel: fault_kdata in mr[1..5]
#define IPC_TAG_SYNC		1	// a test task announcing that it runs
#define IPC_TAG_PING		2	// the ping-pong test between two threads
#define IPC_TAG_EXCEPTION	3	// from the kernel: exception_kdata in mr[1..5]

// Offsets are not checked; callers use 0 to 5.
static inline unsigned int read_mr(int offset)
{
	return __Q7_ARM_Utcb()->mr[offset];
}

static inline void write_mr(unsigned int val, unsigned int offset)
{
	__Q7_ARM_Utcb()->mr[offset] = val;
}
