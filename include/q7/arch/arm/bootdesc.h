// The kernel's boot descriptor: little-endian and packed. Readers must not
// assume any field is aligned (the descriptor is a byte buffer).
#pragma once

#include <q7/arch/arm/types.h>
#include <stddef.h>

struct __attribute__((packed)) svc_image {
	char name[16];	// 0x00
	u32 phys_start; // 0x10: first byte of the image
	u32 phys_end;	// 0x14: just past the last byte
};
static_assert(sizeof(svc_image) == 24);
static_assert(offsetof(svc_image, phys_start) == 16);
static_assert(offsetof(svc_image, phys_end) == 20);

struct __attribute__((packed)) bootdesc {
	s32 desc_size;	    // 0x00: bytes in the whole descriptor
	s32 total_images;   // 0x04: entries in images[]
	svc_image images[]; // 0x08: entry 0 is the pager's own image
};
static_assert(sizeof(bootdesc) == 8);
static_assert(offsetof(bootdesc, images) == 8);
