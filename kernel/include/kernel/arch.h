// ARM926EJ-S processor state the kernel touches: the saved user context and
// the system-control coprocessor (cp15) operations, as inline functions.
#pragma once

#include <q7/abi/regs.h> // the frame's offsets, exception kinds, PSR fields
#include <q7/arch/arm/types.h>
#include <stddef.h>

// A thread's user registers as the exception entry code in entry.S saves them,
// straight into the running thread (thread::ctx).
struct regs {
	u32 r[13]; // 0x00: r0..r12
	u32 sp;	   // 0x34: user sp
	u32 lr;	   // 0x38: user lr
	u32 pc;	   // 0x3c: where the thread resumes
	u32 cpsr;  // 0x40: its status register
};
static_assert(sizeof(regs) == FRAME_SIZE);
static_assert(offsetof(regs, r) == FRAME_R0 && offsetof(regs, sp) == FRAME_SP &&
	      offsetof(regs, lr) == FRAME_LR && offsetof(regs, pc) == FRAME_PC &&
	      offsetof(regs, cpsr) == FRAME_CPSR);

namespace cp15 {

// One accessor a line, as the table reads.
// clang-format off
static inline u32 read_dfsr() { u32 v; asm volatile("mrc p15, 0, %0, c5, c0, 0" : "=r"(v)); return v; }
static inline u32 read_ifsr() { u32 v; asm volatile("mrc p15, 0, %0, c5, c0, 1" : "=r"(v)); return v; }
static inline u32 read_far() { u32 v; asm volatile("mrc p15, 0, %0, c6, c0, 0" : "=r"(v)); return v; }
static inline u32 read_control() { u32 v; asm volatile("mrc p15, 0, %0, c1, c0, 0" : "=r"(v)); return v; }
static inline void write_control(u32 v) { asm volatile("mcr p15, 0, %0, c1, c0, 0" : : "r"(v) : "memory"); }
static inline void write_ttbr(u32 v) { asm volatile("mcr p15, 0, %0, c2, c0, 0" : : "r"(v) : "memory"); }
static inline void write_dacr(u32 v) { asm volatile("mcr p15, 0, %0, c3, c0, 0" : : "r"(v) : "memory"); }
// clang-format on

// The caches are virtually indexed and tagged: whenever a virtual-to-physical
// mapping changes, dirty lines must reach memory and every stale line and
// TLB entry must go, or a frame written through one address is read stale
// through another.
static inline void clean_invalidate_dcache()
{
	// "Test, clean and invalidate" cleans some dirty lines per pass and sets
	// Z once none is left.
	asm volatile("1: mrc p15, 0, r15, c7, c14, 3\n\tbne 1b" : : : "cc", "memory");
	asm volatile("mcr p15, 0, %0, c7, c10, 4" : : "r"(0) : "memory"); // drain write buffer
}
static inline void invalidate_icache()
{
	asm volatile("mcr p15, 0, %0, c7, c5, 0" : : "r"(0) : "memory");
}
static inline void invalidate_tlb()
{
	asm volatile("mcr p15, 0, %0, c8, c7, 0" : : "r"(0) : "memory");
}
static inline void wait_for_interrupt()
{
	asm volatile("mcr p15, 0, %0, c7, c0, 4" : : "r"(0) : "memory");
}

// Everything the processor caches about memory and translations.
static inline void flush_all()
{
	clean_invalidate_dcache();
	invalidate_icache();
	invalidate_tlb();
}

} // namespace cp15
