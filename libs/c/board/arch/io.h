// Device register access on the board: plain volatile 32-bit loads and stores.
// Only the board's build has this folder on its include path; the host build
// has the twin's arch/io.h (sim/seam) in its place.
#pragma once

#include <q7/arch/arm/types.h>

static inline u32 read32(unsigned long addr)
{
	return *(volatile u32 *)addr;
}

static inline void write32(unsigned long addr, u32 val)
{
	*(volatile u32 *)addr = val;
}
