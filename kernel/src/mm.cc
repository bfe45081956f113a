// Page tables. Every space shares the kernel's part: RAM identity-mapped for
// the kernel alone, the device window, the user UART page and the kip page.
// The rest of a space is small pages in coarse tables, taken from a small
// static pool and then from the memory the pager grants. A space taken down
// gives its first-level table and every coarse table back for later use.
#include <kernel/arch.h>
#include <kernel/mm.h>
#ifdef Q7_BENCH
#include <q7/bench/counter.h>
#endif

namespace {

constexpr u32 MAX_SPACES = 8;	     // one per thread: the pager and up to seven tasks
constexpr u32 STATIC_L2_TABLES = 32; // enough for the pager's start-up until its grant

constexpr u32 UART0_PHYS = PHYS_DEVICES_1 + 0xf1000;
constexpr u32 UART_SECTION = UART_ADDRESS >> SECTION_SHIFT;
constexpr u32 KIP_SECTION = KIP_ADDRESS >> SECTION_SHIFT;

alignas(16384) u32 l1_pool[MAX_SPACES][L1_ENTRIES];
bool l1_in_use[MAX_SPACES];

// Shared second-level tables of the kernel's part.
alignas(1024) u32 l2_uart[L2_ENTRIES];
alignas(1024) u32 l2_kip[L2_ENTRIES];

alignas(1024) u32 l2_static[STATIC_L2_TABLES][L2_ENTRIES];
u32 l2_static_used;
u32 *l2_free; // tables given back and granted, linked through their first word

// A coarse table is cleared before it is linked, whether it was given back
// or granted: 32 store-multiples of eight zero registers, each 32 bytes, an
// eighth of an instruction per word and about 45 for the kilobyte with the
// registers' set-up, against about 100 for memset's loop.
void clear_l2(u32 *t)
{
	static_assert(L2_SIZE == 32 * 32);
	register u32 z0 asm("r2") = 0, z1 asm("r3") = 0, z2 asm("r4") = 0, z3 asm("r5") = 0;
	register u32 z4 asm("r6") = 0, z5 asm("r7") = 0, z6 asm("r8") = 0, z7 asm("r9") = 0;
	asm volatile(".rept 32\n\t"
		     "stmia %[t]!, {r2-r9}\n\t"
		     ".endr"
		     : [t] "+r"(t)
		     : "r"(z0), "r"(z1), "r"(z2), "r"(z3), "r"(z4), "r"(z5), "r"(z6), "r"(z7)
		     : "memory");
}

void free_l2(u32 *t)
{
	t[0] = (u32)l2_free;
	l2_free = t;
}

u32 *alloc_l2()
{
	u32 *t;
	if (l2_free) {
		t = l2_free;
		l2_free = (u32 *)t[0];
	} else if (l2_static_used < STATIC_L2_TABLES) {
		t = l2_static[l2_static_used++];
	} else {
		return nullptr;
	}
	clear_l2(t);
	return t;
}

void set_kernel_entries(u32 *l1)
{
	for (u32 i = 0; i < RAM_SIZE >> SECTION_SHIFT; i++)
		l1[i] = (i << SECTION_SHIFT) | L1_AP_KERNEL | L1_CACHED | L1_SECTION;
	l1[UART_SECTION] = (u32)l2_uart | L1_COARSE;
	// Devices stay uncached: no C or B bit.
	l1[DEVICE_WINDOW >> SECTION_SHIFT] = PHYS_DEVICES_0 | L1_AP_KERNEL | L1_SECTION;
	l1[(DEVICE_WINDOW >> SECTION_SHIFT) + 1] = PHYS_DEVICES_1 | L1_AP_KERNEL | L1_SECTION;
	l1[KIP_SECTION] = (u32)l2_kip | L1_COARSE;
}

// The coarse table behind `va`, or none: kernel sections and the shared
// kernel tables are not the tasks' to change.
u32 *user_l2(const space *s, u32 va)
{
	u32 idx = va >> SECTION_SHIFT;
	u32 e = s->l1[idx];
	if ((e & 3) != 1 || idx == UART_SECTION || idx == KIP_SECTION)
		return nullptr;
	return (u32 *)(e & ~(L2_SIZE - 1));
}

static_assert(L1_ENTRIES % 4 == 0);

// Granted frames become page tables: no task may keep a mapping of them.
void drop_user_mappings(u32 start, u32 end)
{
	for (u32 sp = 0; sp < MAX_SPACES; sp++) {
		if (!l1_in_use[sp])
			continue;
		space s = {l1_pool[sp]};
		for (u32 group = 0; group < L1_ENTRIES; group += 4) {
			// A table is nearly all sections and empty entries, whose bit 0
			// is clear: four entries a pass (about 8 instructions), and
			// only a group with a coarse table in it entry by entry.
			const u32 *e = &s.l1[group];
			if (!((e[0] | e[1] | e[2] | e[3]) & 1))
				continue;
			for (u32 idx = group; idx < group + 4; idx++) {
				u32 *l2 = user_l2(&s, idx << SECTION_SHIFT);
				if (!l2)
					continue;
				for (u32 i = 0; i < L2_ENTRIES; i++)
					if (l2[i] && (l2[i] & PTE_FRAME_MASK) >= start &&
					    (l2[i] & PTE_FRAME_MASK) < end)
						l2[i] = 0;
			}
		}
	}
}

// Whether a store at physical `pa` is read back, for two patterns; the word
// is restored, since it may belong to a boot image.
bool ram_holds(u32 pa)
{
	volatile u32 *w = (volatile u32 *)pa;
	const u32 saved = *w;
	const u32 patterns[] = {0x5a5aa5a5u, 0xa5a55a5au};
	bool ok = true;
	for (u32 p : patterns) {
		*w = p;
		ok = ok && *w == p;
	}
	*w = saved;
	return ok;
}

} // namespace

u32 ram_size;
grant grants[MAX_GRANTS];
u32 ngrants;
u32 granted_frames[RAM_SIZE / PAGE_SIZE / 32];

// QEMU gives the board as much RAM from 0 as -m asks for; past it stores are
// dropped and loads read 0, so the first megabyte whose last word does not
// keep what was stored there ends RAM. The MMU and caches are still off, so
// every access reaches the bus.
void ram_detect()
{
	u32 mb = 1; // the kernel runs in the first
	while (mb < RAM_SIZE >> SECTION_SHIFT && ram_holds((mb + 1) * SECTION_SIZE - 4))
		mb++;
	ram_size = mb << SECTION_SHIFT;
}

void mm_init(u32 kip_phys)
{
	l2_uart[0] = UART0_PHYS | L2_AP_USER_RW | PTE_SMALL_PAGE;
	// The rest of the UART's megabyte stays the kernel's RAM.
	for (u32 i = 1; i < L2_ENTRIES; i++)
		l2_uart[i] = (UART_ADDRESS + i * PAGE_SIZE) | L2_AP_KERNEL | L2_CACHED | PTE_SMALL_PAGE;
	l2_kip[0] = kip_phys | L2_AP_USER_RO | L2_CACHED | PTE_SMALL_PAGE;
	// The clock for every task: its timer's page, uncached, and the page
	// of the reader's code.
	l2_kip[(CLOCK_TIMER_ADDRESS - KIP_ADDRESS) >> 12] = CLOCK_TIMER_PHYS | L2_AP_USER_RO | PTE_SMALL_PAGE;
	l2_kip[(CLOCK_CODE_ADDRESS - KIP_ADDRESS) >> 12] =
		(u32)__user_text | L2_AP_USER_RO | L2_CACHED | PTE_SMALL_PAGE;
#ifdef Q7_BENCH
	// Bench builds: the timer page beside the kip, user read-only, uncached.
	l2_kip[(BENCH_TIMER_VA - KIP_ADDRESS) >> 12] = BENCH_TIMER_PHYS | L2_AP_USER_RO | PTE_SMALL_PAGE;
#endif
}

bool space_create(space *s)
{
	u32 sp = 0;
	while (sp < MAX_SPACES && l1_in_use[sp])
		sp++;
	if (sp == MAX_SPACES)
		return false;
	l1_in_use[sp] = true;
	s->l1 = l1_pool[sp];
	__builtin_memset(s->l1, 0, L1_ENTRIES * 4); // lib.cc's, 128 bytes per pass
	set_kernel_entries(s->l1);
	return true;
}

void space_destroy(space *s)
{
	if (!s->l1)
		return;
	// Every coarse table of the user's part: the kernel's sections and its
	// shared UART and kip tables stay.
	for (u32 idx = 0; idx < L1_ENTRIES; idx++)
		if (u32 *l2 = user_l2(s, idx << SECTION_SHIFT))
			free_l2(l2);
	l1_in_use[(u32)(s->l1 - l1_pool[0]) / L1_ENTRIES] = false;
	s->l1 = nullptr;
	// The walker may still hold entries of the old tables in its TLB.
	cp15::flush_all();
}

void mmu_enable()
{
	u32 ctl = cp15::read_control();
	if (!(ctl & 1)) {
		cp15::write_dacr(1); // domain 0: client, the descriptors' AP bits apply
		// MMU, D-cache, write buffer, I-cache on; no alignment checks, so the
		// packed-record readers' unaligned loads do not fault (an ARM926 would
		// rotate an unaligned word load; QEMU's versatilepb returns the four
		// bytes from the address as they stand, a halfword load likewise);
		// low vectors; the S and R bits clear so AP 0b00 means no access at all.
		ctl |= 1u << 0 | 1u << 2 | 1u << 3 | 1u << 12;
		ctl &= ~(1u << 1 | 1u << 8 | 1u << 9 | 1u << 13);
		cp15::write_control(ctl);
	}
}

// No coarse table there yet (or a kernel section: refused).
bool map_page_new_table(space *s, u32 va, u32 pa, u32 ap)
{
	u32 idx = va >> SECTION_SHIFT;
	if (!s->l1[idx]) {
		u32 *t = alloc_l2();
		if (!t)
			return false;
		s->l1[idx] = (u32)t | L1_COARSE;
	}
	u32 *slot = user_pte_slot(s, va);
	if (!slot)
		return false;
	*slot = (pa & PTE_FRAME_MASK) | ap | L2_CACHED | PTE_SMALL_PAGE;
	return true;
}

bool user_range_ok(const space *s, u32 va, u32 len, user_access how)
{
	if (len == 0)
		return true;
	u32 first = va & ~PAGE_MASK;
	u64 end = (u64)va + len;
	if (!va_range_is_user(first, (u32)((end - first + PAGE_MASK) >> 12)))
		return false;
	for (u64 p = first; p < end; p += PAGE_SIZE) {
		u32 ap = lookup_pte(s, (u32)p) & PTE_AP_MASK;
		if (ap != L2_AP_USER_RW && (how == UA_WRITE || ap != L2_AP_USER_RO))
			return false;
	}
	return true;
}

int mm_grant(u32 pfn, u32 npages)
{
	if (ngrants == MAX_GRANTS)
		return E_NOMEM;
	u32 start = pfn << 12, end = start + npages * PAGE_SIZE;
	grants[ngrants++] = {start, end};
	for (u32 f = pfn; f < pfn + npages; f++)
		granted_frames[f / 32] |= 1u << (f % 32);
	drop_user_mappings(start, end);
	for (u32 pa = start; pa < end; pa += PAGE_SIZE) {
		// The kernel reaches RAM through its identity map, which has the
		// user UART page where frame 0x500 would be.
		if (pa == UART_ADDRESS)
			continue;
		for (u32 t = 0; t < PAGE_SIZE / L2_SIZE; t++)
			free_l2((u32 *)(pa + t * L2_SIZE));
	}
	cp15::flush_all();
	return 0;
}
