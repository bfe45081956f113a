// Device register access in the host twin: every access goes to the twin's
// device models instead of memory.
#pragma once

#include <q7/arch/arm/types.h>

extern "C" {
u32 sim_read32(unsigned long addr);
void sim_write32(unsigned long addr, u32 val);
}

static inline u32 read32(unsigned long addr)
{
	return sim_read32(addr);
}

static inline void write32(unsigned long addr, u32 val)
{
	sim_write32(addr, val);
}
