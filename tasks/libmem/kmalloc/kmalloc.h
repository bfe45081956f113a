// The kmalloc heap: variable-sized blocks cut from page groups taken from the
// page allocator and mapped into the pager's space. Every block has a header
// in front; all headers of all groups are on one list, searched first fit.
#pragma once

#include <q7/lib/list.h>
#include <stddef.h>

// The header in front of every area, free or in use.
struct km_area {
	list_head list;	     // 0x00: link in km_area_start
	unsigned long vaddr; // 0x08: first data byte, right after this header
	unsigned long size;  // 0x0c: data bytes up to the next header or group end
	int used;	     // 0x10: 0 free, 1 in use
	int pg_alloc_pages;  // 0x14: pages of the group for its first area, else 0
};
static_assert(sizeof(km_area) == 24);
static_assert(offsetof(km_area, pg_alloc_pages) == 0x14);

extern list_head km_area_start;

// Sets up the heap with its first group of 3 pages: 0, or -1 when the page
// allocator cannot give them, leaving the heap empty.
int kmalloc_init(void);
// At least `size` bytes, contents undefined; 0 when no pages can be had or
// size is negative.
void *kmalloc(int size);
void *kzalloc(int size);
// 0, or -1 for a null address, an address no block in use has, or a block
// already free.
int kfree(void *virtual_addr);

void kmalloc_add_new_pages(void *ppage, int npages, list_head *km_areas);
km_area *find_free_km_area(int size, list_head *km_areas);
int kmalloc_get_free_pages(int size, list_head *km_areas);
km_area *km_merge_free_areas(km_area *before, km_area *after);
int find_and_free_km_area(void *vaddr, list_head *areas);
void km_free_empty_pages(km_area *free_area);
