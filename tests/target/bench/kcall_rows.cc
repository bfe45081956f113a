// The kernel-call rows: what one q7_map and one q7_unmap of a page cost the
// pager, and one call the kernel refuses for a bad argument, each timed from
// the stub's call to its return. Only thread 0 may map, so this program is
// the pager of a boot of its own (boot-bench-kcalls), with no task: it maps
// the last frame of RAM into its own window, where a pager maps every frame
// it fills, and takes it out again, as a pager's window maps do.
#include "bench.h"

#include <q7/abi/errno.h>
#include <q7/lib/window.h>
#include <q7lib/arch/syscalls.h>
#include <stdio.h>

extern "C" {
// The pager's initial stack, where its linker script puts it.
__attribute__((section("init.stack"), aligned(8))) unsigned char stack[4096];
}

namespace {

// The counter runs down; its own reads are taken off.
void fewest(u32 &best, u32 elapsed)
{
	if (elapsed - bench::overhead < best)
		best = elapsed - bench::overhead;
}

} // namespace

namespace bench {

void kcall_rows()
{
	// The last frame of RAM: neither the kernel's nor a boot image's. The
	// 16 frames below it go to the kernel for its page tables first, as a
	// pager's start-up grants some, so that the checks see a grant.
	const u32 frame = kip->main_mem[1] - PAGE_SIZE;
	const int granted = q7_kmem_grant((frame >> PAGE_SHIFT) - 16, 16);
	void *const phys = (void *)(unsigned long)frame;
	volatile u32 *const window = (volatile u32 *)phys_to_virt(phys);

	// Each run maps the page and unmaps it again; the first run also makes
	// the kernel's page table for that megabyte of the window.
	u32 map = ~0u, unmap = ~0u, bad = ~0u;
	bool mapped = true, unmapped = true, refused = true;
	for (int i = 0; i <= RUNS; i++) {
		int r = 0;
		u32 t0 = counter();
		asm volatile("" ::: "memory");
		r = q7_map(phys, (void *)window, 1, MAP_USR_RW, PAGER_TID);
		asm volatile("" ::: "memory");
		u32 t1 = counter();
		// The page holds what is stored through the window.
		*window = 0x5a5a0000u + i;
		mapped = mapped && r == 0 && *window == 0x5a5a0000u + i;

		u32 t2 = counter();
		asm volatile("" ::: "memory");
		r = q7_unmap((void *)window, 1, PAGER_TID);
		asm volatile("" ::: "memory");
		u32 t3 = counter();
		unmapped = unmapped && r == 0;

		// A frame address off its page boundary.
		u32 t4 = counter();
		asm volatile("" ::: "memory");
		r = q7_map((void *)(unsigned long)(frame + 4), (void *)window, 1, MAP_USR_RW, PAGER_TID);
		asm volatile("" ::: "memory");
		u32 t5 = counter();
		refused = refused && r == E_INVAL;
		if (i == 0)
			continue; // the warm-up run
		fewest(map, t0 - t1);
		fewest(unmap, t2 - t3);
		fewest(bad, t4 - t5);
	}
	row("kernel call: q7_map of one page", map, 1, mapped && granted == 0);
	row("kernel call: q7_unmap of one page", unmap, 1, unmapped);
	row("kernel call: q7_map of a frame off its page boundary, refused", bad, 1, refused);
}

} // namespace bench

// This boot's pager: the rows, and then it spins until ./bench, which has
// seen the end line, stops the board. It cannot wait in a receive: the
// message stub writes the registers handed back into its utcb page, which
// nothing maps in a space without a pager of its own.
int main(void)
{
	bench::calibrate();
	printf("BENCH|start|counter overhead %u\n", bench::overhead);
	bench::kcall_rows();
	printf("BENCH|end\n");
	for (;;)
		asm volatile("");
	return 0;
}
