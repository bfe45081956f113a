// Tasks: one per boot image after the pager's own, each with the regions of
// TASK_REGIONS, created and started by the kernel.
#include <kdata.h>
#include <task.h>

#include <kmalloc/kmalloc.h>
#include <mm/alloc_page.h>
#include <q7/lib/bug.h>
#include <q7lib/arch/syscalls.h>
#include <q7lib/arch/utcb.h>
#include <stdio.h>

// The regions every task starts with, one per row of TASK_REGIONS, in the
// order they are recorded.
enum region_kind : u8 {
#define KIND(kind, ...) REGION_##kind,
	TASK_REGIONS(KIND)
#undef KIND
};

struct startup_region {
	region_kind kind;
	u32 start; // the utcb page's is read from the pager's own at creation
	u32 pages; // an image-backed one's is the image's length in whole pages
	u32 flags; // its access and backing as the region records them
};

// A row's access and backing as region flags.
static constexpr u32 region_flags(u32 access, int backing)
{
	return (access & REGION_READ ? VM_READ : 0) | (access & REGION_WRITE ? VM_WRITE : 0) |
	       (access & REGION_EXEC ? VM_EXEC : 0) | (backing == BACKED_BY_SWAP ? VMA_ANON : 0);
}

static constexpr startup_region startup_regions[] = {
#define REGION(kind, start, pages, access, backing) \
	{REGION_##kind, start, pages, region_flags(access, backing)},
	TASK_REGIONS(REGION)
#undef REGION
};

// Records one start-up region in task, whose boot image is image; says why
// do_mmap refused it, and returns its result.
static int record_region(const startup_region &r, tcb *task, vm_file *image)
{
	vm_file *file = r.flags & VMA_ANON ? nullptr : image;
	u32 start = r.start, pages = file ? (image->length + PAGE_SIZE - 1) / PAGE_SIZE : r.pages;
	// The kernel gives every thread its utcb at the pager's own address.
	if (r.kind == REGION_UTCB)
		start = (u32)(unsigned long)__Q7_ARM_Utcb();
	int err = do_mmap(file, 0, task, start, r.flags, pages);
	// The anonymous regions' refusals read alike.
	if (err < 0)
		printf(file ? "do_mmap: failed with %d.\n" : "do_mmap: Mapping stack failed with %d.\n", err);
	return err;
}

// An empty list at load, so a lookup before any task exists finds none.
static struct tcb_head {
	list_head list; // every tcb, in creation order
	int total;
} tcb_head = {{&tcb_head.list, &tcb_head.list}, 0};

int create_init_tcbs(struct initdata *initdata)
{
	INIT_LIST_HEAD(&tcb_head.list);
	tcb_head.total++;

	for (int i = 1; i < initdata->bootdesc->total_images; i++) {
		tcb *task = (tcb *)kzalloc(sizeof(tcb));
		vm_file *swap = task ? (vm_file *)kzalloc(sizeof(vm_file)) : nullptr;
		if (!swap) {
			// Start-up ends here, so the task record is not worth giving back.
			printf("INITTASK: No memory for task %d.\n", i);
			return initialisation_failed(-12);
		}
		task->tid = -1;
		task->spid = -1;
		swap->pager = &swap_pager;
		INIT_LIST_HEAD(&swap->page_cache_list);
		task->swap_file = swap;
		INIT_LIST_HEAD(&task->list);
		INIT_LIST_HEAD(&task->vm_area_list);
		list_add_tail(&task->list, &tcb_head.list);
	}
	return 0;
}

int start_init_tasks(struct initdata *initdata)
{
	int image = 1;
	int err;

	for (tcb &task : list_entries(&tcb_head.list, &tcb::list)) {
		vm_file *file = &initdata->memfile[image++];
		task_ids ids = {task.tid, task.spid};

		// Unrolled, so that each row's kind folds away: no dearer than the
		// calls written out one by one.
#pragma GCC unroll 8
		for (const startup_region &r : startup_regions)
			if (record_region(r, &task, file) < 0)
				BUG();

		printf("Creating new thread.\n");
		if ((err = q7_thread_control(THREAD_CREATE, &ids)) < 0) {
			printf("q7_thread_control failed with %d.\n", err);
			BUG();
		}
		printf("New task with id: %d, space id: %d\n", ids.tid, ids.spid);
		task.tid = ids.tid;
		task.spid = ids.spid;
		forget_last_lookup();

		if ((err = q7_exchange_registers(TASK_IMAGE_BASE, TASK_START_SP, self_tid(), task.tid)) < 0) {
			printf("q7_exchange_registers failed with %d.\n", err);
			BUG();
		}
		printf("Starting task with id %d\n", task.tid);
		if ((err = q7_thread_control(THREAD_RUN, &ids)) < 0) {
			printf("q7_thread_control failed with %d\n", err);
			BUG();
		}
	}
	return 0;
}

int init_pm(struct initdata *initdata)
{
	int err = create_init_tcbs(initdata);
	if (err)
		return err;
	return start_init_tasks(initdata);
}

tcb *find_task(int tid)
{
	for (tcb &task : list_entries(&tcb_head.list, &tcb::list))
		if (task.tid == tid)
			return &task;
	return nullptr;
}

// What a fault that found no memory can leave free: the frame of a private
// copy, given back when no heap page was left for the copy's shadow record.
// Any other failure leaves none: a one-page request fails only when no page
// at all is free (the allocator serves one page from any free area, however
// small, records and all).
#define FRAMES_A_REFUSAL_LEAVES 1

// A task's share is what the running tasks could hold together, over their
// number: the frames they hold plus those free, less what a fault that
// found no memory may still leave free. The pager's own frames, its
// allocator's record pages and its heap, come out of the same pool as the
// tasks' and grow with what the tasks hold and how fragmented memory is;
// they are counted out of the shares at the moment of the shortage, when
// they are known exactly, rather than charged to the tasks they serve
// (a page of records serves many tasks) or held back as a worst case
// (which would cost every task frames it could have had). So the shares add
// up to no more than the tasks can hold at once: when a task holding fewer
// than its share finds no frame, the others hold more than theirs together,
// and one of them more than its own.
//
// While frames are free anyone may take them; once none is left, a task
// within its share is served at the expense of the largest holder, if that
// one holds more than its share. So a task that stays within its share is
// never stopped for want of memory, whatever the others take.
tcb *over_share_holder(const tcb *faulting)
{
	u32 running = 0, held = 0;
	tcb *largest = nullptr;
	for (tcb &task : list_entries(&tcb_head.list, &tcb::list)) {
		if (task.state != TASK_RUNNING)
			continue;
		running++;
		held += task.frames;
		if (!largest || task.frames > largest->frames)
			largest = &task;
	}
	if (!largest)
		return nullptr;
	u32 holdable = held + allocator.free_pages;
	holdable = holdable > FRAMES_A_REFUSAL_LEAVES ? holdable - FRAMES_A_REFUSAL_LEAVES : 0;
	u32 share = holdable / running;
	if (faulting->frames > share || largest->frames <= share)
		return nullptr;
	return largest;
}

int free_page_count(void)
{
	return (int)allocator.free_pages;
}

// One frame back to the allocator, out of its object's page cache. Inline in
// the stop's loop, which runs once a frame the task held.
static inline void release_frame(page *p)
{
	if (p->count > 0)
		BUG();
	list_del(&p->list);
	INIT_LIST_HEAD(&p->list);
	p->count = -1;
	p->virt = 0;
	p->owner = nullptr;
	p->f_offset = 0;
	p->holder = 0;
	if (free_page((void *)(unsigned long)((u32)(p - page_array) << PAGE_SHIFT)) < 0)
		BUG();
}

// Every frame of file's page cache that was handed to task tid goes back to
// the allocator. Each fault reads or copies into a fresh frame for the
// faulting task alone, so such a frame is held by that task only: by its
// one mapping (count 0), or by none once a private copy replaced that
// mapping (count -1). The one frame tasks share, the zero page, is in no
// page cache.
static void give_back_frames(vm_file *file, int tid)
{
	for (page &p : list_entries(&file->page_cache_list, &page::list))
		if (p.holder == tid)
			release_frame(&p);
}

void give_back_frame(page *p)
{
	release_frame(p);
}

// The task's frames, its zero-page references, its region and shadow
// records and its swap file. The kernel has already taken its address
// space down, so no mapping of a frame given back here survives.
static void give_back(tcb *task)
{
	for (vm_area &vma : list_entries(&task->vm_area_list, &vm_area::list)) {
		// Anonymous regions and shadows are the swap file's, given back below.
		if (vma.owner != task->swap_file)
			give_back_frames(vma.owner, task->tid);
		for (vm_area &shadow : list_entries(&vma.shadow_list, &vm_area::shadow_list)) {
			list_del(&shadow.shadow_list);
			kfree(&shadow);
		}
		list_del(&vma.list);
		kfree(&vma);
	}
	give_back_frames(task->swap_file, task->tid);
	kfree(task->swap_file);
	task->swap_file = nullptr;
	for (; task->zero_pages; task->zero_pages--)
		put_zero_page();
	task->frames = 0;
}

void stop_task(tcb *task)
{
	task_ids ids = {task->tid, task->spid};
	int err = q7_thread_control(THREAD_STOP, &ids);
	task->state = TASK_STOPPED;
	forget_last_lookup();
	// Without the kernel's stop the task may still run in a space that maps
	// its frames: handing them to another task would share them.
	if (err < 0) {
		printf("INITTASK: Task %d not stopped (%d), its pages kept.\n", task->tid, err);
		return;
	}
	int before = free_page_count();
	give_back(task);
	int after = free_page_count();
	printf("INITTASK: Task %d stopped, %d pages given back, %d free.\n", task->tid, after - before,
	       after);
}
