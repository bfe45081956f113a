// The pager's start-up: boot data, memory, its own message page, the
// kernel's grant, the boot-image objects and the tasks.
#include <kdata.h>
#include <memory.h>
#include <task.h>

#include <kmalloc/kmalloc.h>
#include <mm/alloc_page.h>
#include <q7lib/arch/syscalls.h>
#include <q7lib/arch/utcb.h>
#include <stdio.h>

// Memory the kernel takes for its own records.
#define KERNEL_GRANT_PAGES 256

int initialise(void)
{
	int err = request_initdata(&initdata);
	if (err)
		return err;
	if ((err = init_mm(&initdata)))
		return err;
	if ((err = init_boot_files(&initdata)))
		return err;
	forget_last_fault();
	return init_pm(&initdata);
}

// The kernel publishes where the pager's utcb lives but puts no memory there.
int init_utcb(void)
{
	void *utcb_page = alloc_page(1);
	if (!utcb_page) {
		printf("INITTASK: No memory for own utcb.\n");
		return initialisation_failed(-12);
	}
	q7_map(utcb_page, __Q7_ARM_Utcb(), 1, MAP_USR_RW, self_tid());
	return 0;
}

int init_mm(struct initdata *initdata)
{
	int err;

	if ((err = init_physmem(initdata, membank)))
		return err;
	printf("INITTASK: Initialised physmem.\n");
	// The allocator builds its first records in pages of its own range and
	// refuses a range too small for them as a defect of its caller.
	if (membank->end - membank->free < ALLOCATOR_MIN_PAGES * PAGE_SIZE) {
		printf("INITTASK: No memory for the page allocator's records.\n");
		return initialisation_failed(-12);
	}
	init_page_allocator(membank->free, membank->end);
	printf("INITTASK: Initialised page allocator.\n");
	if ((err = init_zero_page()))
		return err;
	printf("INITTASK: Initialised zero page.\n");
	if ((err = init_utcb()))
		return err;
	printf("INITTASK: Initialised own utcb.\n");
	if (kmalloc_init()) {
		printf("INITTASK: No memory for the kmalloc heap.\n");
		return initialisation_failed(-12);
	}
	printf("INITTASK: Initialised kmalloc.\n");

	// alloc_page reports "none" as 0, which is also frame 0, the kernel's
	// own: granting it would hand the kernel back its vectors.
	void *grant = alloc_page(KERNEL_GRANT_PAGES);
	if (!grant) {
		printf("INITTASK: No memory for the kernel's %d pages.\n", KERNEL_GRANT_PAGES);
		return initialisation_failed(-12);
	}
	q7_kmem_grant((unsigned long)grant >> PAGE_SHIFT, KERNEL_GRANT_PAGES);
	return 0;
}

int init_boot_files(struct initdata *initdata)
{
	int total = initdata->bootdesc->total_images;
	vm_file *files = (vm_file *)kzalloc(total * sizeof(vm_file));
	if (!files) {
		printf("INITTASK: No memory for the boot files.\n");
		return initialisation_failed(-12);
	}
	initdata->memfile = files;
	// Element 0 is the pager's own image, which no region maps: it stays zero.
	for (int i = 1; i < total; i++) {
		u32 start = initdata->bootdesc->images[i].phys_start;
		files[i].inode.i_addr = start;
		files[i].length = initdata->bootdesc->images[i].phys_end - start;
		INIT_LIST_HEAD(&files[i].page_cache_list);
		files[i].pager = &default_file_pager;
	}
	return 0;
}
