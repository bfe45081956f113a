// The kernel's page map of physical memory, copied whole by KDATA_PAGE_MAP.
#pragma once

#include <q7/arch/arm/types.h>
#include <stddef.h>

#define PAGE_MAP_WORDS 1024 // 32768 frames: 128 MB of 4 KB pages

struct page_bitmap {
	u32 pfn_start;		 // 0x000: first frame of physical memory
	u32 pfn_end;		 // 0x004: frame just past the end of memory
	u32 map[PAGE_MAP_WORDS]; // 0x008: bit f%32 of word f/32 set = frame f in use
};
static_assert(sizeof(page_bitmap) == 4104);
static_assert(offsetof(page_bitmap, map) == 8);
static_assert(PAGE_MAP_WORDS * 32 * PAGE_SIZE == PAGER_WINDOW_SIZE,
	      "the pager's window spans every frame the map can hold");
