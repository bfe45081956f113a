// The clock words of the kip page (kernel/src/clock.cc), shared by the
// kernel's C++ and the user-mode reader in clock_user.S.
#pragma once

#define KIP_CLOCK_OFFSET   0xfe0 // in the kip page, right below the utcb word, so
				 // that no new entry moves it
#define KIP_CLOCK_SEQUENCE 0x0	 // moves at every tick
#define KIP_CLOCK_SNAPSHOT 0x4	 // the timer's value at the last tick
#define KIP_CLOCK_BASE_LO  0x8	 // microseconds from boot to the last tick
#define KIP_CLOCK_BASE_HI  0xc

#ifdef __cplusplus
#include <q7/arch/arm/types.h>
struct kip_clock {
	u32 sequence; // 0x0
	u32 snapshot; // 0x4
	u32 base_lo;  // 0x8
	u32 base_hi;  // 0xc
};
static_assert(sizeof(kip_clock) == 16);
static_assert(__builtin_offsetof(kip_clock, snapshot) == KIP_CLOCK_SNAPSHOT &&
	      __builtin_offsetof(kip_clock, base_lo) == KIP_CLOCK_BASE_LO &&
	      __builtin_offsetof(kip_clock, base_hi) == KIP_CLOCK_BASE_HI);
#endif
