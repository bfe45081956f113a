// Tasks: one per boot image after the pager's own, each with its image,
// stack and message-page regions, created and started by the kernel.
#include <kdata.h>
#include <task.h>

#include <kmalloc/kmalloc.h>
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

void stop_task(tcb *task)
{
	task_ids ids = {task->tid, task->spid};
	q7_thread_control(THREAD_STOP, &ids);
	task->state = TASK_STOPPED;
}
