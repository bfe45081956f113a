// Device register access on the board: plain volatile 32-bit loads and stores.
// The host twin puts its own arch/io.h first on the include path.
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
