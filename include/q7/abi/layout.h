// The page, the fixed addresses and the task layout that the kernel, the
// tasks, the linker scripts, the twin and the tools (tools/abi.py) agree
// on. Usable from assembly and C.
#pragma once

#include <q7/abi/const.h>

// Pages are 4 KB; a page frame number is an address shifted right by 12.
#define PAGE_SHIFT 12
#define PAGE_SIZE  Q7_U(4096)
#define PAGE_MASK  Q7_U(0xfff)

// Mapped by the kernel in every space.
#define UART_ADDRESS	 Q7_U(0x00500000) // UART0's registers, user read-write, uncached
#define KIP_ADDRESS	 Q7_U(0xff000000) // the kernel interface page, read-only
#define UTCB_REF_ADDRESS Q7_U(0xff000ff0) // word of the kip page: the running thread's utcb

// Backed by each thread's pager: the page holding its utcb.
#define UTCB_ADDRESS Q7_U(0xfe000000)

// The pager's window on physical memory: physical p is at PAGER_WINDOW + p
// in its space, for the 128 MB the page map can describe. The pager's image
// is linked at the window's base: the kernel maps it there, over the window
// slots of the kernel's own frames, which the pager never maps.
#define PAGER_WINDOW	  Q7_U(0xe0000000)
#define PAGER_WINDOW_SIZE Q7_U(0x08000000)
#define PAGER_WINDOW_END  (PAGER_WINDOW + PAGER_WINDOW_SIZE)

// Virtual ranges the kernel keeps for itself in every space, which no map
// or unmap may touch: its identity map of RAM (as much as the window spans),
// its window on the devices, and everything from the kip page up (the utcb
// word, the exception vectors).
#define KERNEL_RAM_END		 PAGER_WINDOW_SIZE
#define KERNEL_DEVICE_WINDOW	 PAGER_WINDOW_END
#define KERNEL_DEVICE_WINDOW_END Q7_U(0xf0000000)

// Every task the pager starts has the same space: its image linked and
// mapped from TASK_IMAGE_BASE, its first instruction there; a stack just
// below TASK_STACK_TOP, which the task's start-up code loads as its stack
// pointer; and its utcb page. The pager starts the thread with the stack
// pointer eight bytes below the top.
#define TASK_IMAGE_BASE	 Q7_U(0x10000000)
#define TASK_STACK_TOP	 Q7_U(0x20000000)
#define TASK_STACK_PAGES 1
#define TASK_STACK_BASE	 (TASK_STACK_TOP - TASK_STACK_PAGES * PAGE_SIZE)
#define TASK_START_SP	 (TASK_STACK_TOP - 8)

// The heap: an anonymous region from TASK_HEAP_BASE up to the end the task
// last asked its pager for (IPC_TAG_HEAP), at most TASK_HEAP_LIMIT. It is
// recorded on the first request, so a task that never asks has none. Its
// pages come on first touch like any anonymous page; the pages above a
// lowered end go back to the pager. The image must end below its base.
#define TASK_HEAP_BASE	Q7_U(0x18000000)
#define TASK_HEAP_LIMIT Q7_U(0x1f000000)

// The clock: SP804 timer 2 (the board's second timer pair, at physical
// 0x101e3000) runs free downwards at 1 MHz; the kernel maps its page
// read-only into every space at CLOCK_TIMER_ADDRESS, and the kip's
// system_clock slot points at code in the page at CLOCK_CODE_ADDRESS that turns it into
// microseconds since boot (see kernel/src/clock.cc).
#define CLOCK_TIMER_PHYS    Q7_U(0x101e3000)
#define CLOCK_TIMER_ADDRESS (KIP_ADDRESS + 2 * PAGE_SIZE)
#define CLOCK_TIMER_VALUE   Q7_U(0x04) // timer 2's current value, counting down
#define CLOCK_CODE_ADDRESS  (KIP_ADDRESS + 3 * PAGE_SIZE) // the reader, user read-only

// A start-up region's access, any of REGION_READ, REGION_WRITE and
// REGION_EXEC, and its backing, one of:
//   BACKED_BY_IMAGE: the task's boot image, shared, from its first byte; as
//                    many pages as the image spans (the row's pages are 0);
//   BACKED_BY_SWAP:  anonymous, zero-filled, taking the next pages of the
//                    task's swap file.
#define REGION_READ	Q7_U(1)
#define REGION_WRITE	Q7_U(2)
#define REGION_EXEC	Q7_U(4)
#define BACKED_BY_IMAGE 0
#define BACKED_BY_SWAP	1

// The regions the pager records for every task it starts, in this order,
// one row each: X(kind, start, pages, access, backing). Nothing is mapped
// then; each page comes to the task on its first fault. The utcb page is
// where the kernel puts the pager's own utcb (UTCB_ADDRESS), since it gives
// every thread its utcb there. A region must end below the next one up,
// and the image below the next region above TASK_IMAGE_BASE (the build
// checks each boot's images against it).
// clang-format off
#define TASK_REGIONS(X) \
	X(IMAGE, TASK_IMAGE_BASE, 0, REGION_READ | REGION_WRITE | REGION_EXEC, BACKED_BY_IMAGE) \
	X(STACK, TASK_STACK_BASE, TASK_STACK_PAGES, REGION_READ | REGION_WRITE, BACKED_BY_SWAP) \
	X(UTCB, UTCB_ADDRESS, 1, REGION_READ | REGION_WRITE, BACKED_BY_SWAP)
// clang-format on

#ifdef __cplusplus
static_assert(UTCB_REF_ADDRESS - KIP_ADDRESS < PAGE_SIZE, "the utcb word lies in the kip page");
static_assert(PAGER_WINDOW_END <= UTCB_ADDRESS && UTCB_ADDRESS < KIP_ADDRESS);
static_assert(((TASK_IMAGE_BASE | TASK_STACK_TOP) & PAGE_MASK) == 0, "task regions are whole pages");
static_assert(TASK_IMAGE_BASE < TASK_HEAP_BASE && TASK_HEAP_BASE < TASK_HEAP_LIMIT &&
		      TASK_HEAP_LIMIT <= TASK_STACK_BASE && ((TASK_HEAP_BASE | TASK_HEAP_LIMIT) & PAGE_MASK) == 0,
	      "the heap lies between the image and the stack, whole pages");
static_assert(KERNEL_RAM_END <= TASK_IMAGE_BASE && TASK_IMAGE_BASE < TASK_STACK_BASE &&
		      TASK_STACK_TOP <= KERNEL_DEVICE_WINDOW,
	      "a task's image and stack lie outside the kernel's ranges, the image below the stack");
#endif
