// The kernel interface page: the kip record the tasks bind their system-call
// vector from, the entry code its slots point to, and the current-utcb word.
#pragma once

#include <q7/abi/ops.h>
#include <q7/api/kip.h>

// One entry per operation, in the table's order; entry n is "svc #n; bx lr".
enum sys_number : u32 {
#define X(name, ID, ...) SYS_##ID,
	Q7_OPS(X)
#undef X
		SYS_COUNT,
};

#define KIP_ENTRY_OFFSET 0x300u // entry code, after the kip record
#define KIP_ENTRY_SIZE	 8u

struct kip_page {
	kip k; // 0x000
	u8 __pad0[KIP_ENTRY_OFFSET - sizeof(kip)];
	u32 entry[SYS_COUNT][2]; // at KIP_ENTRY_OFFSET: svc #n; bx lr
	u32 unbound[2];		 // right after them: slots without an operation
	u8 __pad1[UTCB_REF_ADDRESS - KIP_ADDRESS - KIP_ENTRY_OFFSET - (SYS_COUNT + 1) * KIP_ENTRY_SIZE];
	u32 utcb_ref; // 0xff0: the running thread's utcb
	u32 __pad2[3];
};
static_assert(sizeof(kip_page) == PAGE_SIZE);
static_assert(offsetof(kip_page, entry) == KIP_ENTRY_OFFSET);
static_assert(offsetof(kip_page, unbound) == KIP_ENTRY_OFFSET + SYS_COUNT * KIP_ENTRY_SIZE);
static_assert(offsetof(kip_page, utcb_ref) == UTCB_REF_ADDRESS - KIP_ADDRESS);

extern kip_page kip_page_data;

// Fills the fields that hold addresses.
void kip_init();

// The operation whose entry code issued the svc that returned to `pc`, or
// SYS_COUNT for an svc anywhere else.
static inline u32 sys_number_at(u32 pc)
{
	u32 off = pc - 4 - (KIP_ADDRESS + KIP_ENTRY_OFFSET);
	return off < SYS_COUNT * KIP_ENTRY_SIZE && off % KIP_ENTRY_SIZE == 0 ? off / KIP_ENTRY_SIZE
									     : SYS_COUNT;
}
