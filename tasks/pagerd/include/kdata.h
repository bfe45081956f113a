// The kernel's boot data as the pager keeps it.
#pragma once

#include <q7/arch/arm/bootdesc.h>
#include <q7/generic/physmem.h>

struct vm_file;

// Holds the boot descriptor: an 8-byte head and up to five 24-byte images.
#define BOOTDESC_BUFFER_SIZE 128
#define BOOTDESC_MAX_IMAGES  ((BOOTDESC_BUFFER_SIZE - (int)sizeof(bootdesc)) / (int)sizeof(svc_image))
static_assert(BOOTDESC_MAX_IMAGES == 5);

// Frames the page map can describe.
#define PAGE_MAP_FRAMES (PAGE_MAP_WORDS * 32)

static inline bool frame_used(const page_bitmap *map, u32 f)
{
	return map->map[f / 32] & (1u << (f % 32));
}

// Above the frames in use the map is all zero words, which both of its
// readers at start-up pass over: four words a pass, about 11 instructions on
// the board, where one word at a time costs 5 and more.

// The first word from w on that is not 0, or end.
static inline const u32 *next_used_word(const u32 *w, const u32 *end)
{
	while (end - w >= 4 && !(w[0] | w[1] | w[2] | w[3]))
		w += 4;
	while (w != end && !*w)
		w++;
	return w;
}

// Just past the last word below w that is not 0, or begin.
static inline const u32 *used_words_end(const u32 *begin, const u32 *w)
{
	while (w - begin >= 4 && !(w[-1] | w[-2] | w[-3] | w[-4]))
		w -= 4;
	while (w != begin && !w[-1])
		w--;
	return w;
}

struct initdata {
	struct bootdesc *bootdesc; // 0x000: in bootdesc_memory
	vm_file *memfile;	   // 0x004: one object per boot image
	page_bitmap page_map;	   // 0x008: the kernel's map, plus the page array's frames
};
static_assert(offsetof(initdata, page_map) == 8);

extern struct initdata initdata;
extern u8 bootdesc_memory[BOOTDESC_BUFFER_SIZE];

// Prints the line that ends start-up; returns result, which must be non-zero.
int initialisation_failed(int result);

int request_initdata(struct initdata *initdata);
void print_page_map(page_bitmap *map);
void print_pfn_range(int pfn, int size);
