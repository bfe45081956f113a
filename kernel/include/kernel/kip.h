// The kernel interface page: the kip record the tasks bind their system-call
// vector from, the entry code its slots point to, and the current-utcb word.
#pragma once

#include <kernel/fast_calls.h>
#include <kernel/kip_clock.h>
#include <q7/abi/ops.h>
#include <q7/api/kip.h>

// One entry per operation, in the table's order; entry n is "svc #n; bx lr".
enum sys_number : u32 {
#define X(name, ID, ...) SYS_##ID,
	Q7_OPS(X)
#undef X
		SYS_COUNT,
};

// The entry code's place and size: kernel/fast_calls.h.
static_assert(SYS_IPC == SYS_NUMBER_IPC && SYS_MAP == SYS_NUMBER_MAP && SYS_UNMAP == SYS_NUMBER_UNMAP);

struct kip_page {
	kip k; // 0x000
	u8 __pad0[KIP_ENTRY_OFFSET - sizeof(kip)];
	u32 entry[SYS_COUNT][2]; // 0x300: svc #n; bx lr
	u32 unbound[2];		 // 0x350: slots without an operation
	kip_clock clock;	 // 0x358: the clock's base (kernel/src/clock.cc)
	u8 __pad1[UTCB_REF_ADDRESS - KIP_ADDRESS - KIP_CLOCK_OFFSET - sizeof(kip_clock)];
	u32 utcb_ref; // 0xff0: the running thread's utcb
	u32 __pad2[3];
};
static_assert(sizeof(kip_page) == PAGE_SIZE);
static_assert(offsetof(kip_page, entry) == KIP_ENTRY_OFFSET);
static_assert(offsetof(kip_page, clock) == KIP_CLOCK_OFFSET);
static_assert(offsetof(kip_page, utcb_ref) == UTCB_REF_ADDRESS - KIP_ADDRESS);

extern kip_page kip_page_data;

// Fills the fields that hold addresses.
void kip_init();

// The operation whose entry code issued the svc that returned to `pc`, or
// SYS_COUNT for an svc anywhere else.
static inline u32 sys_number_at(u32 pc)
{
	u32 off = pc - 4 - (KIP_ADDRESS + KIP_ENTRY_OFFSET);
	// Rotated right by 3: an offset between two entries sets a top bit, so
	// one compare refuses it and every offset past the entries.
	static_assert(KIP_ENTRY_SIZE == 8);
	u32 n = off >> 3 | off << 29;
	return n < SYS_COUNT ? n : SYS_COUNT;
}
