// Start-up: the kernel data, the kernel's part of the address spaces, the
// pager's space with its image, the MMU, the tick; then the pager runs.
#include <kernel/bench.h>
#include <kernel/boot.h>
#include <kernel/clock.h>
#include <kernel/console.h>
#include <kernel/irq.h>
#include <kernel/kip.h>
#include <kernel/thread.h>

#define MAX_BOOT_IMAGES 16

page_bitmap page_map;
bootdesc *boot_desc;

namespace {

u8 bootdesc_memory[sizeof(bootdesc) + MAX_BOOT_IMAGES * sizeof(svc_image)];

regs no_regs;

void build_boot_data()
{
	if (boot_image_count == 0 || boot_image_count > MAX_BOOT_IMAGES)
		panic("bad boot image table", &no_regs, 0, 0);
	boot_desc = (bootdesc *)bootdesc_memory;
	boot_desc->desc_size = (s32)(sizeof(bootdesc) + boot_image_count * sizeof(svc_image));
	boot_desc->total_images = (s32)boot_image_count;
	u32 end = 0;
	for (u32 i = 0; i < boot_image_count; i++) {
		svc_image &img = boot_desc->images[i];
		for (u32 c = 0; c < sizeof(img.name); c++)
			img.name[c] = boot_images[i].name[c];
		img.phys_start = boot_images[i].phys_start;
		img.phys_end = boot_images[i].phys_end;
		if (img.phys_end > end)
			end = img.phys_end;
	}
	// Everything from the kernel up to the last image is in use; the rest of
	// RAM is the pager's to hand out.
	if (end > ram_size)
		panic("boot images end past RAM", &no_regs, 0, end);
	page_map.pfn_start = 0;
	page_map.pfn_end = ram_size / PAGE_SIZE;
	for (u32 f = 0; f < (end + PAGE_MASK) / PAGE_SIZE; f++)
		page_map.map[f / 32] |= 1u << (f % 32);
}

} // namespace

extern "C" void kernel_main()
{
	bench_counter_start(); // bench builds: counts from here
	ram_detect();
	build_boot_data();
	kip_init();
	mm_init((u32)&kip_page_data);

	thread *pager = thread_create();
	const boot_image &img = boot_images[0];
	if (!pager || img.phys_start & PAGE_MASK)
		panic("cannot set up the pager", &no_regs, 0, 0);
	for (u32 pa = img.phys_start; pa < img.phys_end; pa += PAGE_SIZE)
		map_page(&pager->as, PAGER_WINDOW + (pa - img.phys_start), pa, L2_AP_USER_RW);
	pager->ctx.pc = PAGER_WINDOW;
	pager->started = true;
	pager->state = T_READY;

	space_activate(&pager->as);
	mmu_enable();
	console_use_device_window();
	timer_init();
	clock_init();
	current = pager; // exit_to_user starts it
}
