// The pager's tasks and memory objects, task creation and start, and the
// mapping of regions into a task's records.
#pragma once

#include <vm_area.h>

// A memory object: a boot image in physical memory, or a task's swap file.
struct vm_file {
	struct inode inode;	   // 0x00: i_addr, 0 for a swap file
	u32 length;		   // 0x04: bytes; a swap file grows by whole pages
	list_head page_cache_list; // 0x08: frames holding its pages, newest first
	vm_pager *pager;	   // 0x10
};
static_assert(sizeof(vm_file) == 0x14);

// What became of a task after a fault the pager would not serve.
#define TASK_RUNNING 0u
#define TASK_STOPPED 1u // stopped by the pager; its later messages are ignored

// The pager's record of one task.
struct tcb {
	list_head list;		  // 0x00: link in tcb_head.list
	char name[16];		  // 0x08: reserved
	int tid;		  // 0x18: -1 until the kernel made the thread
	int spid;		  // 0x1c
	u32 pagerid;		  // 0x20: reserved
	u32 text_start, text_end; // 0x24: reserved section bounds, up to heap_end
	u32 data_start, data_end;
	u32 bss_start, bss_end;
	u32 stack_start, stack_end;
	u32 heap_start, heap_end;
	list_head vm_area_list; // 0x4c: regions, newest first
	vm_file *swap_file;	// 0x54: backs anonymous regions and private copies
	u32 state;		// 0x58: TASK_RUNNING or TASK_STOPPED
	u32 zero_pages;		// 0x5c: its pages that show the zero page
	u32 frames;		// 0x60: frames handed to it and not given back
};
static_assert(offsetof(tcb, vm_area_list) == 0x4c);
static_assert(sizeof(tcb) == 0x64);

struct initdata;

// Start-up (src/init) and the message loop (main).
int initialise(void);
void handle_faults(void);
int init_boot_files(struct initdata *initdata);

// Tasks (src/task).
int init_pm(struct initdata *initdata);
int create_init_tcbs(struct initdata *initdata);
int start_init_tasks(struct initdata *initdata);
tcb *find_task(int tid);
// Stops a task whose fault the pager will not serve, marks its record and
// gives back everything the task alone held; the record itself stays, so
// that a late message of the task is known and ignored.
void stop_task(tcb *task);
// Free pages of the page allocator.
int free_page_count(void);
// When a fault of `faulting` finds no frame: the task to stop so that the
// fault can be served, or none when the fault is to be refused.
tcb *over_share_holder(const tcb *faulting);

// Frame p, held by one task alone and no longer mapped for it, goes back to
// the allocator and out of its page cache.
void give_back_frame(page *p);

// A task's requests about itself (src/heap), from the sender the kernel
// named: a new end for its heap (IPC_TAG_HEAP), refused with a line unless
// page-aligned, within TASK_HEAP_BASE to TASK_HEAP_LIMIT and clear of its
// other regions; and its end (IPC_TAG_EXIT), after a line that says how.
void heap_request(int tid, u32 end);
void exit_request(int tid, u32 status, u32 how);

// An exception a task took (src/fault): reported, and the task stopped.
void exception_handler(struct exception_kdata *exc);

// Region mapping (src/mmap).
int do_mmap(vm_file *mapfile, u32 f_offset, tcb *t, u32 map_address, u32 flags, u32 pages);
int find_unmapped_area(vm_area **existing, vm_file *file, u32 f_offset, u32 pfn_start, u32 npages, u32 flags,
		       list_head *vm_area_head);
vm_area *is_vma_mergeable(u32 pfn_start, u32 pfn_end, u32 flags, vm_file *file, u32 f_offset, vm_area *vma);
int setup_vma_swap_file(vm_file **file, u32 flags, u32 *f_offset, tcb *t, u32 pages);
