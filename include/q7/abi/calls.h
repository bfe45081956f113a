// Arguments of the kernel operations: map permissions, thread-control
// actions, kernel-data requests, and the id record two of them fill in.
#pragma once

// Thread 0, the pager of every other thread: the only one that may change
// spaces and threads or read the kernel's data.
#define PAGER_TID 0

#define MAP_USR_RW 0
#define MAP_USR_RO 1

#define THREAD_CREATE 0
#define THREAD_RUN    1
#define THREAD_STOP   2 // our kernels' own action: the thread never runs again

#define KDATA_PAGE_MAP	    0 // the page map (struct page_bitmap)
#define KDATA_BOOTDESC	    1 // the boot descriptor, desc_size bytes
#define KDATA_BOOTDESC_SIZE 2 // one word: the boot descriptor's size

#ifndef __ASSEMBLER__
// A thread's id and its address space's id, as the kernel reports them.
struct task_ids {
	int tid;
	int spid;
};
static_assert(sizeof(task_ids) == 8);
#endif
