// A task's requests to its pager about itself: the end of its heap, and its
// own end. The kernel names the sender (the ipc hands its id back, see
// q7/abi/ipc.h), so a request always concerns the task that sent it; what
// the message says is outside input, checked before anything is done.
//
// The heap is an anonymous region from TASK_HEAP_BASE (q7/abi/layout.h) up
// to the end the task last asked for. The first request records it, empty
// or not, so a task that never asks has no heap region. Its pages come on
// first touch through the usual fault path, each fresh frame counted in the
// task's share. Lowering the end unmaps the pages above it and gives their
// frames back, uncounted; the swap pages of the whole range were reserved
// with the region, so a page grown again is a fresh zero page. A refused
// request changes nothing and costs one line; the task goes on.
#include <task.h>

#include <kmalloc/kmalloc.h>
#include <q7lib/arch/syscalls.h>
#include <stdio.h>

#define HEAP_FLAGS (VM_READ | VM_WRITE | VMA_ANON)

// The task that sent a request, or none (its line printed) when the id
// names no running task of this pager's.
static tcb *requester(int tid, const char *what)
{
	tcb *task = tid > 0 ? find_task(tid) : nullptr;
	if (!task) {
		printf("INITTASK: %s from unknown task %d ignored.\n", what, tid);
		return nullptr;
	}
	if (task->state == TASK_STOPPED) {
		printf("INITTASK: %s from stopped task %d ignored.\n", what, tid);
		return nullptr;
	}
	return task;
}

// The task's heap region, recorded by its first request; none before.
static vm_area *heap_region(tcb *task)
{
	for (vm_area &vma : list_entries(&task->vm_area_list, &vm_area::list))
		if (vma.pfn_start == TASK_HEAP_BASE >> PAGE_SHIFT && vma.owner == task->swap_file &&
		    vma.flags == HEAP_FLAGS)
			return &vma;
	return nullptr;
}

// Why the heap may not end at `end`; none when it may. `heap` is the
// task's heap region, if it has one already.
static const char *bad_end(tcb *task, const vm_area *heap, u32 end)
{
	if (end & PAGE_MASK)
		return "is not page-aligned";
	if (end < TASK_HEAP_BASE)
		return "lies below the heap's base";
	if (end > TASK_HEAP_LIMIT)
		return "lies past the heap's limit";
	const u32 first = TASK_HEAP_BASE >> PAGE_SHIFT, last = end >> PAGE_SHIFT;
	for (vm_area &vma : list_entries(&task->vm_area_list, &vm_area::list))
		if (&vma != heap && vma.pfn_start < last && first < vma.pfn_end)
			return "overlaps another region";
	return nullptr;
}

// A new, empty heap region, with the swap pages of the whole range.
static vm_area *record_heap(tcb *task)
{
	vm_area *vma = (vm_area *)kzalloc(sizeof(vm_area));
	if (!vma)
		return nullptr;
	vm_file *swap = task->swap_file;
	vma->pfn_start = vma->pfn_end = TASK_HEAP_BASE >> PAGE_SHIFT;
	vma->flags = HEAP_FLAGS;
	vma->f_offset = swap->length >> PAGE_SHIFT;
	swap->length += TASK_HEAP_LIMIT - TASK_HEAP_BASE;
	vma->owner = swap;
	INIT_LIST_HEAD(&vma->list);
	INIT_LIST_HEAD(&vma->shadow_list);
	list_add(&vma->list, &task->vm_area_list);
	return vma;
}

// The heap's pages from `end` to its old end leave the task's space, and
// their frames go back. The walk passes over the task's anonymous frames
// once: it is linear in what the task holds there, whatever it gives back.
// A page there that showed the zero page stays counted in zero_pages until
// the task stops, as every zero-page reference is given back then.
static void lower_end(tcb *task, vm_area *heap, u32 end)
{
	const u32 old_end = heap->pfn_end << PAGE_SHIFT;
	q7_unmap((void *)(unsigned long)end, (old_end - end) >> PAGE_SHIFT, task->tid);
	for (page &p : list_entries(&task->swap_file->page_cache_list, &page::list)) {
		if (p.holder == task->tid && p.virt >= end && p.virt < old_end) {
			give_back_frame(&p);
			task->frames--;
		}
	}
}

void heap_request(int tid, u32 end)
{
	tcb *task = requester(tid, "Heap request");
	if (!task)
		return;
	vm_area *heap = heap_region(task);
	if (const char *why = bad_end(task, heap, end)) {
		printf("INITTASK: Heap request from task %d refused: end 0x%x %s.\n", tid, end, why);
		return;
	}
	if (!heap && !(heap = record_heap(task))) {
		printf("INITTASK: Heap request from task %d refused: no memory for its region.\n", tid);
		return;
	}
	if (end < heap->pfn_end << PAGE_SHIFT)
		lower_end(task, heap, end);
	heap->pfn_end = end >> PAGE_SHIFT;
	// A region recorded or its end moved: the fault path forgets the lookup
	// it kept, as after every change to a task's regions.
	forget_last_lookup();
}

void exit_request(int tid, u32 status, u32 how)
{
	tcb *task = requester(tid, "Exit");
	if (!task)
		return;
	if (how == EXIT_HOW_EXIT)
		printf("INITTASK: Task %d exited with status %d.\n", tid, (int)status);
	else
		printf("INITTASK: Task %d aborted.\n", tid);
	stop_task(task);
}
