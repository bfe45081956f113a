// The pager's physical memory: the one bank and the page array.
#pragma once

#include <kdata.h>
#include <vm_area.h>

struct membank {
	u32 start;	  // 0x00: always 0
	u32 end;	  // 0x04: just past the bank
	u32 free;	  // 0x08: lowest address the page allocator may hand out
	page *page_array; // 0x0c: as mapped into the pager's space
};
static_assert(sizeof(membank) == 16);

extern struct membank membank[1];

// Places the page array: 0, or non-zero once it has printed that memory is
// too small to hold it.
int init_physmem(struct initdata *initdata, struct membank *membank);

// The memory part of start-up (src/init): 0, or non-zero once it has printed
// why start-up cannot go on.
int init_mm(struct initdata *initdata);
int init_utcb(void);
