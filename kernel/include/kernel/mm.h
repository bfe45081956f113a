// Physical and virtual layout of the board, and the ARMv5 two-level page
// tables: one first-level table per address space, coarse second-level tables
// of small pages for everything a task sees.
#pragma once

#include <kernel/arch.h>
#include <kernel/fast_calls.h>
#include <q7/abi/errno.h>
#include <q7/arch/arm/types.h>
#include <q7/arch/arm/v5/mm.h>
#include <q7/lib/call_checks.h>

#define SECTION_SIZE  (1u << SECTION_SHIFT)

// Physical memory: RAM from 0, at most 128 MB (all the pager's window and
// page map can describe; the kernel's identity map always spans that much),
// the devices above 0x10000000. How much RAM there is, ram_detect finds.
#define RAM_SIZE       KERNEL_RAM_END
#define PHYS_DEVICES_0 0x10000000u // system controller
#define PHYS_DEVICES_1 0x10100000u // VIC, SP804 timers, UART0

// Virtual layout, the same in every space; the fixed addresses the tasks
// know (q7/abi/layout.h) besides.
#define DEVICE_WINDOW	  KERNEL_DEVICE_WINDOW // kernel-only view of the devices
#define DEVICE_WINDOW_END KERNEL_DEVICE_WINDOW_END
#define DEVICE_VA(pa)	  (DEVICE_WINDOW + ((pa)-PHYS_DEVICES_0))

// Level-1 descriptors.
#define L1_ENTRIES   4096
#define L1_COARSE    0x11u	// coarse table, domain 0 (bit 4 should be one on this core)
#define L1_SECTION   0x12u	// section, domain 0
static_assert((L1_COARSE & 3) == L1_TYPE_COARSE); // kernel/fast_calls.h
#define L1_AP_KERNEL (1u << 10) // privileged read-write, no user access
#define L1_CACHED    0xcu	// write-back

// Level-2 coarse tables: 256 small-page descriptors, 1 KiB each.
#define L2_ENTRIES    256
#define L2_SIZE	      1024u
#define L2_CACHED     0xcu
#define L2_AP_KERNEL  0x550u	// every AP field 0b01: privileged only
#define L2_AP_USER_RO PTE_AP_RO // 0b10: user read-only
#define L2_AP_USER_RW PTE_AP_RW // 0b11: user read-write
static_assert(PTE_LOW_RW == (L2_AP_USER_RW | L2_CACHED | PTE_SMALL_PAGE) &&
	      PTE_LOW_RO == (L2_AP_USER_RO | L2_CACHED | PTE_SMALL_PAGE)); // kernel/fast_calls.h

// The RAM the board really has, in bytes: a whole number of megabytes,
// at most RAM_SIZE. Set by ram_detect.
extern u32 ram_size;
// Finds ram_size; runs first, with the MMU still off.
void ram_detect();

struct space {
	u32 *l1; // 16 KiB aligned first-level table
};

// Builds the kernel's part of every space (RAM, devices, UART and kip pages).
void mm_init(u32 kip_phys);
// Makes `s` a fresh space holding only the kernel's part; false when no table is left.
bool space_create(space *s);
// Takes the space down: its mappings go, its tables return to the pools for
// later spaces, and s->l1 becomes null. Must not be the active space.
void space_destroy(space *s);
// Loads the space into the MMU. Inline: every switch between spaces runs it.
inline void space_activate(const space *s)
{
	cp15::clean_invalidate_dcache();
	cp15::write_ttbr((u32)s->l1);
	cp15::invalidate_icache();
	cp15::invalidate_tlb();
}
// Turns the MMU and caches on, once the first space is loaded; a switch
// between spaces does not test for it again.
void mmu_enable();

// Small-page mappings in a space. `ap` is L2_AP_USER_RO or L2_AP_USER_RW.
// Returns false when no second-level table can be had. Inline for the
// common case, a megabyte that has its coarse table already: a kernel call
// maps or unmaps a page with a load, two compares and a store.
bool map_page_new_table(space *s, u32 va, u32 pa, u32 ap);
// The descriptor slot of `va` in its coarse table, or none: kernel sections
// and the shared UART and kip tables are not the tasks' to change.
inline u32 *user_pte_slot(const space *s, u32 va)
{
	u32 idx = va >> SECTION_SHIFT;
	u32 e = s->l1[idx];
	if ((e & 3) != 1 || idx == UART_ADDRESS >> SECTION_SHIFT || idx == KIP_ADDRESS >> SECTION_SHIFT)
		return nullptr;
	return &((u32 *)(e & ~(L2_SIZE - 1)))[(va >> 12) & (L2_ENTRIES - 1)];
}
inline bool map_page(space *s, u32 va, u32 pa, u32 ap)
{
	u32 *slot = user_pte_slot(s, va);
	if (!slot)
		return map_page_new_table(s, va, pa, ap);
	*slot = (pa & PTE_FRAME_MASK) | ap | L2_CACHED | PTE_SMALL_PAGE;
	return true;
}
inline void unmap_page(space *s, u32 va)
{
	if (u32 *slot = user_pte_slot(s, va))
		*slot = 0;
}
// The small-page descriptor that maps `va`, 0 when none does. Inline: every
// fault message carries one.
inline pte_t lookup_pte(const space *s, u32 va)
{
	u32 e = s->l1[va >> SECTION_SHIFT];
	if ((e & 3) != 1)
		return 0;
	u32 d = ((const u32 *)(e & ~(L2_SIZE - 1)))[(va >> 12) & (L2_ENTRIES - 1)];
	return (d & 3) == PTE_SMALL_PAGE ? d : 0;
}
// Whether the user may touch [va, va + len): both conditions are checked
// against the descriptors, never by touching the memory.
enum user_access { UA_READ, UA_WRITE };
bool user_range_ok(const space *s, u32 va, u32 len, user_access how);

// Virtual ranges the kernel keeps for itself in every space.
using call_checks::va_range_is_user;
// Physical memory the pager granted for page tables, byte ranges.
struct grant {
	u32 start, end;
};
#define MAX_GRANTS 8
extern grant grants[MAX_GRANTS];
extern u32 ngrants;

// The same grants a bit per frame of RAM: one page is checked with one
// load and a test, as every one-page map is.
extern u32 granted_frames[RAM_SIZE / PAGE_SIZE / 32];

// Whether [start, end) meets memory granted to the kernel.
inline bool overlaps_granted(u32 start, u32 end)
{
	if (!(start & PAGE_MASK) && end - start == PAGE_SIZE && start < RAM_SIZE) {
		u32 pfn = start >> PAGE_SHIFT;
		return granted_frames[pfn / 32] & (1u << (pfn % 32));
	}
	for (u32 i = 0; i < ngrants; i++)
		if (call_checks::overlaps(start, end, grants[i].start, grants[i].end))
			return true;
	return false;
}

// Memory the pager hands over for page tables, checked already
// (call_checks::check_kmem_grant).
int mm_grant(u32 pfn, u32 npages);

// End of the kernel image (linker symbol), first byte past its memory.
extern "C" char __kernel_end[];
// The page of code the tasks run in user mode (kernel.ld, clock_user.S).
extern "C" char __user_text[];
