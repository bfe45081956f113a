// What the boot image holds besides the kernel: a table generated when
// boot.elf is packed, one entry per image in boot-descriptor order.
#pragma once

#include <q7/arch/arm/types.h>

struct boot_image {
	char name[16];
	u32 phys_start; // first byte
	u32 phys_end;	// just past the image, zero-initialised data included
};

extern const boot_image boot_images[];
extern const u32 boot_image_count;

#include <q7/arch/arm/bootdesc.h>
#include <q7/generic/physmem.h>

// The kernel data the pager reads with q7_kread, built at start-up from the
// table above.
extern page_bitmap page_map;
extern bootdesc *boot_desc;
