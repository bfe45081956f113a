// Tasks: one per boot image after the pager's own, each with its image,
// stack and message-page regions, created and started by the kernel.
#include <kdata.h>
#include <task.h>

#include <kmalloc/kmalloc.h>
#include <mm/alloc_page.h>
#include <q7/lib/bug.h>
#include <q7lib/arch/syscalls.h>
#include <q7lib/arch/utcb.h>
#include <stdio.h>

// Every task has the same layout: its image from 0x10000000, one stack page
// below 0x20000000, and its utcb page at the address the pager's own has.
#define TASK_START	0x10000000u
#define TASK_STACK	0x1ffff000u
#define TASK_SP		0x1ffffff8u	// eight bytes below the stack page's top
#define IMAGE_FLAGS	(VM_READ | VM_WRITE | VM_EXEC)
#define ANON_FLAGS	(VM_READ | VM_WRITE | VMA_ANON)

// An empty list at load, so a lookup before any task exists finds none.
static struct tcb_head {
	list_head list;		// every tcb, in creation order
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
		u32 pages = (file->length + PAGE_SIZE - 1) / PAGE_SIZE;

		if ((err = do_mmap(file, 0, &task, TASK_START, IMAGE_FLAGS, pages)) < 0) {
			printf("do_mmap: failed with %d.\n", err);
			BUG();
		}
		if ((err = do_mmap(nullptr, 0, &task, TASK_STACK, ANON_FLAGS, 1)) < 0) {
			printf("do_mmap: Mapping stack failed with %d.\n", err);
			BUG();
		}
		// The kernel gives every thread its utcb at the pager's own address.
		u32 utcb = (u32)(unsigned long)__Q7_ARM_Utcb();
		if ((err = do_mmap(nullptr, 0, &task, utcb, ANON_FLAGS, 1)) < 0) {
			printf("do_mmap: Mapping stack failed with %d.\n", err);
			BUG();
		}

		printf("Creating new thread.\n");
		if ((err = q7_thread_control(THREAD_CREATE, &ids)) < 0) {
			printf("q7_thread_control failed with %d.\n", err);
			BUG();
		}
		printf("New task with id: %d, space id: %d\n", ids.tid, ids.spid);
		task.tid = ids.tid;
		task.spid = ids.spid;

		if ((err = q7_exchange_registers(TASK_START, TASK_SP, self_tid(), task.tid)) < 0) {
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

int free_page_count(void)
{
	return (int)allocator.free_pages;
}

// Every frame of file's page cache that was handed to task tid goes back to
// the allocator. Each fault reads or copies into a fresh frame for the
// faulting task alone, so such a frame is held by that task only: by its
// one mapping (count 0), or by none once a private copy replaced that
// mapping (count -1). The one frame tasks share, the zero page, is in no
// page cache.
static void give_back_frames(vm_file *file, int tid)
{
	for (page &p : list_entries(&file->page_cache_list, &page::list)) {
		if (p.holder != tid)
			continue;
		if (p.count > 0)
			BUG();
		list_del(&p.list);
		INIT_LIST_HEAD(&p.list);
		p.count = -1;
		p.virt = 0;
		p.owner = nullptr;
		p.f_offset = 0;
		p.holder = 0;
		if (free_page((void *)(unsigned long)((u32)(&p - page_array) << PAGE_SHIFT)) < 0)
			BUG();
	}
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
}

void stop_task(tcb *task)
{
	task_ids ids = {task->tid, task->spid};
	int err = q7_thread_control(THREAD_STOP, &ids);
	task->state = TASK_STOPPED;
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
