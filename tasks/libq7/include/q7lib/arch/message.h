// Message registers of the running thread, and the tags carried in register 0.
#pragma once

#include <q7/abi/ipc.h>
#include <q7lib/arch/utcb.h>

// Offsets are not checked; callers use 0 to 5.
static inline unsigned int read_mr(int offset)
{
	return __Q7_ARM_Utcb()->mr[offset];
}

static inline void write_mr(unsigned int val, unsigned int offset)
{
	__Q7_ARM_Utcb()->mr[offset] = val;
}
