// Entering ranges into a task's region records. Nothing reaches the kernel
// here: pages arrive one by one as the task faults on them.
#include <task.h>

#include <kmalloc/kmalloc.h>
#include <q7/lib/bug.h>
#include <stdio.h>

// A range may join a neighbour only where the neighbour's object pages go on
// without a break: a merge across a different object or a gap in the
// offsets would serve the wrong bytes. Anonymous regions never merge, since
// each range owns the swap pages reserved for it.
vm_area *is_vma_mergeable(u32 pfn_start, u32 pfn_end, u32 flags, vm_file *file, u32 f_offset, vm_area *vma)
{
	if (vma->flags & VMA_ANON)
		return nullptr;
	if (vma->flags != flags || vma->owner != file)
		return nullptr;
	if (vma->pfn_start == pfn_end && vma->f_offset == f_offset + (pfn_end - pfn_start))
		return vma;
	if (vma->pfn_end == pfn_start && f_offset == vma->f_offset + (vma->pfn_end - vma->pfn_start))
		return vma;
	return nullptr;
}

// Every region is checked, and a range that covers one whole is an overlap
// too: a region hidden under a newer one would never be faulted on again.
int find_unmapped_area(vm_area **existing, vm_file *file, u32 f_offset, u32 pfn_start, u32 npages, u32 flags,
		       list_head *vm_area_head)
{
	u32 pfn_end = pfn_start + npages;

	*existing = nullptr;
	for (vm_area &vma : list_entries(vm_area_head, &vm_area::list)) {
		bool begins_inside = vma.pfn_start <= pfn_start && pfn_start < vma.pfn_end;
		bool meets = pfn_start < vma.pfn_end && vma.pfn_start < pfn_end;
		if (begins_inside || meets) {
			printf("%s: VMAs overlap.\n", "find_unmapped_area");
			return -1;
		}
		if (!*existing)
			*existing = is_vma_mergeable(pfn_start, pfn_end, flags, file, f_offset, &vma);
	}
	return 0;
}

// Swap pages are handed out in order and never taken back, so every
// anonymous range of a task has swap offsets of its own.
int setup_vma_swap_file(vm_file **file, u32 flags, u32 *f_offset, tcb *t, u32 pages)
{
	if (!(flags & VMA_ANON))
		BUG();
	*file = t->swap_file;
	if ((*file)->length & PAGE_MASK)
		BUG();
	*f_offset = (*file)->length >> PAGE_SHIFT;
	(*file)->length += pages * PAGE_SIZE;
	printf("Set up swapfile for anon vma @ pfn offset %d. Swap file size: %d bytes.\n", *f_offset,
	       (*file)->length);
	return 0;
}

int do_mmap(vm_file *mapfile, u32 f_offset, tcb *t, u32 map_address, u32 flags, u32 pages)
{
	u32 pfn_start = map_address >> PAGE_SHIFT;

	// Whatever is recorded below, the next fault looks its region up afresh.
	forget_last_lookup();
	if (!mapfile) {
		setup_vma_swap_file(&mapfile, flags, &f_offset, t, pages);
	} else {
		u32 file_pages = (mapfile->length + PAGE_SIZE - 1) >> PAGE_SHIFT;
		if (!(f_offset <= file_pages && pages <= file_pages - f_offset)) {
			printf("%s: Trying to map %d pages from page %d, but file length is %d\n", "do_mmap",
			       pages, f_offset, file_pages);
			return -22;
		}
	}
	printf("%s: Mapping 0x%x - 0x%x\n", "do_mmap", map_address, map_address + pages * PAGE_SIZE);

	vm_area *existing;
	if (find_unmapped_area(&existing, mapfile, f_offset, pfn_start, pages, flags, &t->vm_area_list) < 0)
		return -22;

	if (existing) {
		if (existing->pfn_end == pfn_start) {
			existing->pfn_end = pfn_start + pages;
		} else {
			// Mergeable above means the offsets meet at the new start.
			existing->f_offset = f_offset;
			existing->pfn_start = pfn_start;
		}
		return 0;
	}

	vm_area *vma = (vm_area *)kzalloc(sizeof(vm_area));
	if (!vma)
		return -12;
	vma->pfn_start = pfn_start;
	vma->pfn_end = pfn_start + pages;
	vma->flags = flags;
	vma->f_offset = f_offset;
	vma->owner = mapfile;
	INIT_LIST_HEAD(&vma->list);
	INIT_LIST_HEAD(&vma->shadow_list);
	list_add(&vma->list, &t->vm_area_list);
	return 0;
}
