// The kernel interface page, mapped read-only at KIP_ADDRESS in every space.
// The tasks read only the entry slots; the rest describes the kernel.
#pragma once

#include <q7/abi/kip.h>
#include <q7/abi/layout.h>
#include <q7/abi/ops.h>
#include <q7/arch/arm/types.h>
#include <stddef.h>

struct __attribute__((packed)) kernel_desc {
	u16 rsrv;      // 0x0
	u8 subid;      // 0x2
	u8 id;	       // 0x3
	u16 gendate;   // 0x4
	u16 date_rsrv; // 0x6
	u16 subsubver; // 0x8
	u8 subver;     // 0xa
	u8 ver;	       // 0xb
	u32 supplier;  // 0xc
};
static_assert(sizeof(kernel_desc) == 16);

struct __attribute__((packed)) proc_desc {
	u32 internalfreq; // 0x0
	u32 externalfreq; // 0x4
};
static_assert(sizeof(proc_desc) == 8);

struct __attribute__((packed)) kip {
	u32 magic;		 // 0x000
	u16 version_rsrv;	 // 0x004
	u8 api_subversion;	 // 0x006
	u8 api_version;		 // 0x007
	u32 api_flags;		 // 0x008
	kernel_desc *kdesc_p;	 // 0x00c
	u32 __padding10[17];	 // 0x010
	u32 memory_info;	 // 0x054
	u32 __padding58[2];	 // 0x058
	u32 main_mem[2];	 // 0x060
	u32 rsrv_mem[2][2];	 // 0x068
	u32 dedicated_mem[5][2]; // 0x078
	u32 kernel_tid;		 // 0x0a0
	u32 virtual_reg_info;	 // 0x0a4
	u32 utcb_area_info;	 // 0x0a8
	u32 kip_area_info;	 // 0x0ac
	u32 __paddingB0[2];	 // 0x0b0
	u32 boot_info;		 // 0x0b8
	proc_desc *proc_desc_p;	 // 0x0bc
	u32 clock_info;		 // 0x0c0
	u32 thread_info;	 // 0x0c4
	// System-call entry addresses.
	u32 kmem_reclaim;	// 0x0c8
	u32 kmem_grant;		// 0x0cc
	u32 space_control;	// 0x0d0
	u32 thread_control;	// 0x0d4
	u32 processor_control;	// 0x0d8
	u32 map;		// 0x0dc
	u32 ipc;		// 0x0e0
	u32 kread;		// 0x0e4
	u32 unmap;		// 0x0e8
	u32 exchange_registers; // 0x0ec
	u32 system_clock;	// 0x0f0
	u32 thread_switch;	// 0x0f4
	u32 schedule;		// 0x0f8
	u32 getid;		// 0x0fc
	u32 __padding100[4];	// 0x100
	u32 arch_syscall0;	// 0x110
	u32 arch_syscall1;	// 0x114
	u32 arch_syscall2;	// 0x118
	u32 arch_syscall3;	// 0x11c
	u32 __padding200[56];	// 0x120
	kernel_desc kdesc;	// 0x200
	proc_desc procdesc;	// 0x210
};

static_assert(sizeof(kip) == 536);
static_assert(offsetof(kip, kdesc_p) == 12);
static_assert(offsetof(kip, memory_info) == 84);
static_assert(offsetof(kip, main_mem) == 96);
static_assert(offsetof(kip, rsrv_mem) == 104);
static_assert(offsetof(kip, dedicated_mem) == 120);
static_assert(offsetof(kip, kernel_tid) == 160);
static_assert(offsetof(kip, utcb_area_info) == 168);
static_assert(offsetof(kip, boot_info) == 184);
static_assert(offsetof(kip, proc_desc_p) == 188);
static_assert(offsetof(kip, thread_info) == 196);
// Each operation's slot and each unbound one where q7/abi/kip.h says, and
// together every entry slot of the record, each once.
#define X(name, ID, ...) \
	static_assert(offsetof(kip, name) == KIP_##ID, \
		      "kip field " #name " is not at KIP_" #ID " (q7/abi/kip.h)");
Q7_OPS(X)
Q7_USER_CODE(X)
Q7_UNBOUND(X)
#undef X
namespace kip_slots {
constexpr u32 named[] = {
#define X(name, ...) offsetof(kip, name),
	Q7_OPS(X) Q7_USER_CODE(X) Q7_UNBOUND(X)
#undef X
};
constexpr bool each_once(u32 first, u32 end)
{
	for (u32 slot = first; slot < end; slot += 4) {
		int n = 0;
		for (u32 at : named)
			n += at == slot;
		if (n != 1)
			return false;
	}
	return true;
}
constexpr u32 count = sizeof(named) / sizeof(named[0]);
static_assert(count == (offsetof(kip, getid) + 4 - offsetof(kip, kmem_reclaim)) / 4 +
			       (offsetof(kip, __padding200) - offsetof(kip, arch_syscall0)) / 4,
	      "Q7_OPS and Q7_UNBOUND (q7/abi/ops.h) together must name every entry slot of the kip");
static_assert(each_once(offsetof(kip, kmem_reclaim), offsetof(kip, getid) + 4),
	      "a kip slot from kmem_reclaim to getid is named by no row of q7/abi/ops.h, or by two");
static_assert(each_once(offsetof(kip, arch_syscall0), offsetof(kip, __padding200)),
	      "a kip slot arch_syscall0 to 3 is named by no row of q7/abi/ops.h, or by two");
} // namespace kip_slots
static_assert(offsetof(kip, __padding100) == 256);
static_assert(offsetof(kip, arch_syscall0) == 272);
static_assert(offsetof(kip, arch_syscall3) == 284);
static_assert(offsetof(kip, __padding200) == 288);
static_assert(offsetof(kip, kdesc) == 512);
static_assert(offsetof(kip, procdesc) == 528);
static_assert(UTCB_REF_ADDRESS - KIP_ADDRESS >= sizeof(kip));
