// The page and the fixed addresses that the kernel, the tasks, the linker
// scripts and the twin agree on. Usable from assembly and C.
#pragma once

#include <q7/abi/const.h>

// Pages are 4 KB; a page frame number is an address shifted right by 12.
#define PAGE_SHIFT	12
#define PAGE_SIZE	Q7_U(4096)
#define PAGE_MASK	Q7_U(0xfff)

// Mapped by the kernel in every space.
#define UART_ADDRESS		Q7_U(0x00500000)	// UART0's registers, user read-write, uncached
#define KIP_ADDRESS		Q7_U(0xff000000)	// the kernel interface page, read-only
#define UTCB_REF_ADDRESS	Q7_U(0xff000ff0)	// word of the kip page: the running thread's utcb

// Backed by each thread's pager: the page holding its utcb.
#define UTCB_ADDRESS		Q7_U(0xfe000000)

// The pager's window on physical memory: physical p is at PAGER_WINDOW + p
// in its space, for the 128 MB the page map can describe. The pager's image
// is linked at the window's base: the kernel maps it there, over the window
// slots of the kernel's own frames, which the pager never maps.
#define PAGER_WINDOW		Q7_U(0xe0000000)
#define PAGER_WINDOW_SIZE	Q7_U(0x08000000)
#define PAGER_WINDOW_END	(PAGER_WINDOW + PAGER_WINDOW_SIZE)

// Virtual ranges the kernel keeps for itself in every space, which no map
// or unmap may touch: its identity map of RAM (as much as the window spans),
// its window on the devices, and everything from the kip page up (the utcb
// word, the exception vectors).
#define KERNEL_RAM_END		PAGER_WINDOW_SIZE
#define KERNEL_DEVICE_WINDOW	PAGER_WINDOW_END
#define KERNEL_DEVICE_WINDOW_END Q7_U(0xf0000000)

#ifdef __cplusplus
static_assert(UTCB_REF_ADDRESS - KIP_ADDRESS < PAGE_SIZE, "the utcb word lies in the kip page");
static_assert(PAGER_WINDOW_END <= UTCB_ADDRESS && UTCB_ADDRESS < KIP_ADDRESS);
#endif
