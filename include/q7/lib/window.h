// The pager's window on physical memory: physical p is at PAGER_WINDOW + p
// in the pager's space, wherever the pager has mapped it. The page
// allocator and the heap (libmem) keep their records in frames they reach
// this way; the pager maps its own frames with it.
#pragma once

#include <q7/abi/layout.h>

static inline void *phys_to_virt(void *addr)
{
	return (void *)((unsigned long)addr + PAGER_WINDOW);
}

static inline void *virt_to_phys(void *addr)
{
	return (void *)((unsigned long)addr - PAGER_WINDOW);
}
