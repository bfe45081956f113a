// The kernel interface page: the kip record the tasks bind their system-call
// vector from, the entry code its slots point to, and the current-utcb word.
#pragma once

#include <kernel/fast_calls.h>
#include <kernel/kip_clock.h>
#include <q7/abi/ops.h>
#include <q7/api/kip.h>

// The entry code: one entry per operation, numbered by the table's enum
// (q7/abi/ops.h), so entry OP_<ID> is "svc #OP_<ID>; bx lr". Its place and
// size, and the numbers the svc entry tells apart: kernel/fast_calls.h.
static_assert(OP_IPC == OP_NUMBER_IPC && OP_MAP == OP_NUMBER_MAP && OP_UNMAP == OP_NUMBER_UNMAP);

struct kip_page {
	kip k; // 0x000
	u8 __pad0[KIP_ENTRY_OFFSET - sizeof(kip)];
	u32 entry[OP_COUNT][2]; // at KIP_ENTRY_OFFSET: svc #n; bx lr
	u32 unbound[2];		// right after them: slots without an operation
	u8 __pad1[KIP_CLOCK_OFFSET - KIP_ENTRY_OFFSET - (OP_COUNT + 1) * KIP_ENTRY_SIZE];
	kip_clock clock; // at KIP_CLOCK_OFFSET: the clock's base (kernel/src/clock.cc)
	u32 utcb_ref;	 // 0xff0: the running thread's utcb
	u32 __pad2[3];
};
static_assert(sizeof(kip_page) == PAGE_SIZE);
static_assert(offsetof(kip_page, entry) == KIP_ENTRY_OFFSET);
static_assert(offsetof(kip_page, clock) == KIP_CLOCK_OFFSET);
static_assert(offsetof(kip_page, unbound) == KIP_ENTRY_OFFSET + OP_COUNT * KIP_ENTRY_SIZE);
static_assert(offsetof(kip_page, utcb_ref) == UTCB_REF_ADDRESS - KIP_ADDRESS);

extern kip_page kip_page_data;

// Fills the fields that hold addresses.
void kip_init();

// The operation whose entry code issued the svc that returned to `pc`, or
// OP_COUNT for an svc anywhere else.
static inline u32 op_number_at(u32 pc)
{
	u32 off = pc - 4 - (KIP_ADDRESS + KIP_ENTRY_OFFSET);
	// Rotated right by 3: an offset between two entries sets a top bit, so
	// one compare refuses it and every offset past the entries.
	static_assert(KIP_ENTRY_SIZE == 8);
	u32 n = off >> 3 | off << 29;
	return n < OP_COUNT ? n : OP_COUNT;
}
