// Page-fault service: from the kernel's fault record to a page mapped in
// the faulting task. Anonymous regions get the zero page and then a fresh
// zero-filled frame; file-backed regions get pages read from their object,
// shared or, for private regions, copied on the first write.
#include <arch/mm.h>
#include <task.h>

#include <kmalloc/kmalloc.h>
#include <mm/alloc_page.h>
#include <q7/lib/bug.h>
#include <q7lib/arch/syscalls.h>
#include <stdio.h>
#include <string.h>

// The steps of one fault, each run once per fault: inlined into the
// message's entry, so that the common path is one function and not a
// chain of calls, each saving and restoring its registers.
#define STEP static inline __attribute__((always_inline))

vm_pager default_file_pager = {{vm_file_pager_read_page, vm_file_pager_write_page}};
vm_pager swap_pager = {{vm_swapper_read_page, vm_swapper_write_page}};

static u32 page_address(const fault_data *fault)
{
	return fault->address & ~PAGE_MASK;
}

static u32 faulty_pfn(const fault_data *fault)
{
	return fault->address >> PAGE_SHIFT;
}

// The page of vma's object that backs the faulting page.
static u32 object_page(const fault_data *fault, const vm_area *vma)
{
	return vma->f_offset + (faulty_pfn(fault) - vma->pfn_start);
}

static page *page_of(u32 paddr)
{
	return &page_array[paddr >> PAGE_SHIFT];
}

// alloc_page's "none" is 0; frame 0 is the kernel's and never handed out.
static u32 new_frame(void)
{
	return (u32)(unsigned long)alloc_page(1);
}

static void map_into_task(u32 paddr, const fault_data *fault, u32 flags)
{
	q7_map((void *)(unsigned long)paddr, (void *)(unsigned long)page_address(fault), 1, flags,
	       fault->task->tid);
}

// A fresh frame found already in a page cache: the records are broken, and
// the caller that names the case reports it.
#define FRAME_IN_CACHE 1
// A fault the pager will not serve, its line printed: the task is stopped.
#define FAULT_REFUSED  2

// One line naming the task and the address of a fault it will not serve.
static int refusal(const char *what, const fault_data *fault)
{
	printf("%s, tid: %d, address: %x\n", what, fault->task->tid, fault->address);
	return FAULT_REFUSED;
}

// Records that frame p holds page f_offset of owner, mapped at the faulting
// page; FRAME_IN_CACHE, leaving every cache as it is, if p is in one already.
static int cache_page(page *p, vm_file *owner, u32 f_offset, const fault_data *fault)
{
	p->owner = owner;
	p->holder = fault->task->tid;
	fault->task->frames++;
	p->f_offset = f_offset;
	p->count++;
	p->virt = page_address(fault);
	if (p->list.next != &p->list)
		return FRAME_IN_CACHE;
	list_add(&p->list, &owner->page_cache_list);
	return 0;
}

// The boot images' pager: vm_file_pager_read_page, inline in the fault's
// entry, which reads nearly every object page through it.
STEP void file_read_page(fault_data *fault, void *dest_page)
{
	vm_area *vma = fault->vma;
	vm_file *file = vma->owner;
	u32 offset = object_page(fault, vma) * PAGE_SIZE;
	u32 in_file = file->length > offset ? file->length - offset : 0;
	if (in_file > PAGE_SIZE)
		in_file = PAGE_SIZE;

	if (in_file) {
		void *file_page = (void *)(unsigned long)(file->inode.i_addr + offset);
		void *src = q7_map_helper(file_page, 1);
		// Both pages are whole frames in the window (the kernel maps no
		// other): a whole page goes as a frame's copy.
		if (in_file == PAGE_SIZE)
			copy_frame(dest_page, src);
		else
			memcpy(dest_page, src, in_file);
		q7_unmap_helper(src, 1);
	}
	// Past the object's end lies whatever the kernel loaded next; a task
	// must see zeros there, not another image's bytes.
	if (in_file < PAGE_SIZE)
		memset((u8 *)dest_page + in_file, 0, PAGE_SIZE - in_file);
}

void vm_file_pager_read_page(fault_data *fault, void *dest_page)
{
	file_read_page(fault, dest_page);
}

// Fills frame paddr with the faulting page of the region's object, through
// a mapping in the pager's own space made and removed here.
STEP void read_object_page(fault_data *fault, u32 paddr)
{
	void *vaddr = phys_to_virt((void *)(unsigned long)paddr);
	q7_map((void *)(unsigned long)paddr, vaddr, 1, MAP_USR_RW, self_tid());
	auto read_page = fault->vma->owner->pager->ops.read_page;
	if (read_page == vm_file_pager_read_page)
		file_read_page(fault, vaddr);
	else
		read_page(fault, vaddr);
	q7_unmap(vaddr, 1, self_tid());
}

// Boot images are never written back.
void vm_file_pager_write_page(fault_data *fault, void *src_page) {}

// Swap files live only in memory: nothing is read or written.
void vm_swapper_read_page(fault_data *fault, void *dest_page) {}
void vm_swapper_write_page(fault_data *fault, void *src_page) {}

vm_area *copy_on_write_vma(fault_data *fault)
{
	vm_area *vma = fault->vma;
	u32 pfn = faulty_pfn(fault);

	if (!(vma->pfn_start <= pfn && pfn < vma->pfn_end))
		BUG();
	forget_last_lookup();
	for (vm_area &shadow : list_entries(&vma->shadow_list, &vm_area::shadow_list)) {
		if (pfn == shadow.pfn_start - 1) {
			shadow.pfn_start = pfn;
			shadow.f_offset--;
			return &shadow;
		}
		if (pfn == shadow.pfn_end) {
			shadow.pfn_end = pfn + 1;
			return &shadow;
		}
	}

	vm_area *shadow = (vm_area *)kzalloc(sizeof(vm_area));
	if (!shadow)
		return nullptr;
	// A private copy sits at the swap offset equal to its own page number.
	shadow->f_offset = pfn;
	shadow->pfn_start = pfn;
	shadow->pfn_end = pfn + 1;
	shadow->flags = vma->flags;
	shadow->owner = fault->task->swap_file;
	INIT_LIST_HEAD(&shadow->list);
	INIT_LIST_HEAD(&shadow->shadow_list);
	list_add(&shadow->shadow_list, &vma->shadow_list);
	return shadow;
}

// Fills fresh frame paddr with the faulting object page, maps it in the
// task with map_flags and records it as a page of record_in's object.
STEP int fill_new_frame(fault_data *fault, u32 paddr, vm_area *record_in, u32 map_flags)
{
	read_object_page(fault, paddr);
	map_into_task(paddr, fault, map_flags);
	return cache_page(page_of(paddr), record_in->owner, object_page(fault, record_in), fault);
}

// The object page read into a fresh frame; readable only after a read, so
// that a later store faults again and takes the write path.
static int read_into_new_frame(fault_data *fault)
{
	u32 paddr = new_frame();
	if (!paddr)
		return -12;
	return fill_new_frame(fault, paddr, fault->vma, (fault->reason & VM_READ) ? MAP_USR_RO : MAP_USR_RW);
}

// The shadow that is to record private frame paddr; when no shadow record
// can be had, the frame goes back to the allocator and the result is none.
static vm_area *shadow_for(fault_data *fault, u32 paddr)
{
	vm_area *shadow = copy_on_write_vma(fault);
	if (!shadow)
		free_page((void *)(unsigned long)paddr);
	return shadow;
}

// A private copy of the page the task can read now, recorded in a shadow.
static int copy_mapped_page(fault_data *fault)
{
	u32 pa = fault->kdata->pte & PTE_FRAME_MASK;
	u32 new_pa = new_frame();
	if (!new_pa)
		return -12;
	page *old_page = page_of(pa);
	page *new_page = page_of(new_pa);

	vm_area *shadow = shadow_for(fault, new_pa);
	if (!shadow)
		return -12;

	void *new_va = q7_map_helper((void *)(unsigned long)new_pa, 1);
	void *va = q7_map_helper((void *)(unsigned long)pa, 1);
	copy_frame(new_va, va);
	q7_unmap(va, 1, self_tid());
	q7_unmap(new_va, 1, self_tid());

	// The old frame stays in its object's page cache, no longer mapped here.
	old_page->count--;
	old_page->virt = 0;

	if (cache_page(new_page, shadow->owner, object_page(fault, shadow), fault))
		return FRAME_IN_CACHE;
	map_into_task(new_pa, fault, MAP_USR_RW);
	return 0;
}

// A private page written before it was ever read: read and copied at once.
static int read_private_page(fault_data *fault)
{
	u32 paddr = new_frame();
	if (!paddr)
		return -12;
	// The shadow before anything is mapped, so a refusal leaves nothing behind.
	vm_area *shadow = shadow_for(fault, paddr);
	if (!shadow)
		return -12;
	return fill_new_frame(fault, paddr, shadow, MAP_USR_RW);
}

// Chooses by the reason, whether the task can read the page now, and
// whether the region is private.
STEP int serve_file_page(fault_data *fault)
{
	bool priv = fault->vma->flags & VMA_PRIVATE;
	bool mapped = fault->prot & VM_READ;

	if (fault->reason & VM_READ)
		return read_into_new_frame(fault);
	if (!mapped)
		return priv ? read_private_page(fault) : read_into_new_frame(fault);
	if (priv)
		return copy_mapped_page(fault);
	// Shared: the task writes into the object's own cached frame.
	map_into_task(fault->kdata->pte & PTE_FRAME_MASK, fault, MAP_USR_RW);
	return 0;
}

// A fault on a page whose descriptor already allows the access (a read of
// a page the task can read, a write to one it can write): mapping could
// mend nothing, and in an anonymous region the zero page would replace the
// task's own frame. The kernel sends only translation and permission
// faults, which never look like this; a record that does is refused,
// whatever produced it. A descriptor that grants no access (its four fields
// differ, or give the task none) is not mapped for the task: a read on it
// is served as a first read.
STEP int served_already(const fault_data *fault)
{
	// Reasons and access share their bits: one test for both cases.
	const u32 both = fault->reason & fault->prot & (VM_READ | VM_WRITE);
	if (!both)
		return 0;
	if (both & VM_READ)
		return refusal("Read fault on a mapped page", fault);
	return refusal("Write fault on a writable page", fault);
}

// 0; -12 when no frame or shadow record could be had, nothing then mapped
// and nothing taken kept; FAULT_REFUSED, its line printed, when the fault
// is not one the pager serves.
STEP int file_page(fault_data *fault)
{
	if (int err = served_already(fault))
		return err;
	int err = serve_file_page(fault);
	if (err == FRAME_IN_CACHE)
		BUG();
	return err;
}

// The out-of-line entries take a record their caller filled, so they read
// the descriptor's access from its pte themselves.
static void set_prot(fault_data *fault)
{
	fault->prot = vm_prot_flags(fault->kdata->pte);
}

int do_file_page(fault_data *fault)
{
	set_prot(fault);
	return file_page(fault);
}

// Results as do_file_page's.
STEP int anon_page(fault_data *fault)
{
	if (int err = served_already(fault))
		return err;
	// Nothing is mapped: the task reads zeros until it first writes.
	if (fault->reason & VM_READ) {
		map_into_task(get_zero_page(), fault, MAP_USR_RO);
		fault->task->zero_pages++;
		return 0;
	}

	// A store in an anonymous region follows the read that mapped the zero
	// page there; over any other frame it would lose that frame's bytes.
	if ((fault->kdata->pte & PTE_FRAME_MASK) != zero_page_address())
		return refusal("Write fault not over the zero page", fault);
	u32 paddr = new_frame();
	if (!paddr)
		return -12;
	page *p = page_of(paddr);
	void *vaddr = phys_to_virt((void *)(unsigned long)paddr);

	q7_map((void *)(unsigned long)paddr, vaddr, 1, MAP_USR_RW, self_tid());
	clear_frame(vaddr);
	q7_unmap(vaddr, 1, self_tid());
	map_into_task(paddr, fault, MAP_USR_RW);
	// The zero-page mapping just replaced gives its reference back, so the
	// count says how many task pages show the zero page.
	put_zero_page();
	fault->task->zero_pages--;
	if (cache_page(p, fault->vma->owner, object_page(fault, fault->vma), fault))
		BUG();
	return 0;
}

int do_anon_page(fault_data *fault)
{
	set_prot(fault);
	return anon_page(fault);
}

// A fault not served, its reason already printed: the task is stopped,
// since a retried access could only fault again.
static void refuse(fault_data *fault)
{
	stop_task(fault->task);
}

// A served fault is mended when the task retries; the same fault again and
// again means it was not, e.g. because the kernel would not make the
// mapping. The same fault is the same task, page and reason with no other
// task's fault between: a page may fault again once another task ran.
#define SAME_FAULT_LIMIT 3 // times in a row the same fault is served

// The page and the reason in one word: a reason's bits lie in a page's
// offset, which a page address leaves clear.
static_assert((VM_READ | VM_WRITE | VM_EXEC) <= PAGE_MASK);

static struct {
	int tid;
	u32 page_reason; // the page's address | the reason
	int served;	 // times in a row, this one included
} last_fault;

void forget_last_fault(void)
{
	last_fault = {};
	forget_last_lookup();
}

// Counts this fault as served once more; true once the same fault has been
// served SAME_FAULT_LIMIT times in a row already.
STEP bool no_progress(const fault_data *fault)
{
	u32 page_reason = page_address(fault) | fault->reason;
	if (last_fault.tid == fault->task->tid && last_fault.page_reason == page_reason)
		return ++last_fault.served > SAME_FAULT_LIMIT;
	last_fault = {fault->task->tid, page_reason, 1};
	return false;
}

// The page served, inlined into the fault's entry.
STEP int serve_page(fault_data *fault, u32 vma_flags)
{
	return (vma_flags & VMA_ANON) ? anon_page(fault) : file_page(fault);
}

// The page served again, after a stop for memory: rare, so out of line.
static int serve_page_again(fault_data *fault, u32 vma_flags)
{
	return (vma_flags & VMA_ANON) ? do_anon_page(fault) : do_file_page(fault);
}

// The fault service after the lookups.
STEP void serve_fault(fault_data *fault)
{
	u32 vma_flags = fault->vma ? fault->vma->flags : VM_NONE;

	if ((vma_flags & VM_NONE) || !(fault->reason & vma_flags)) {
		refusal("Illegal access", fault);
		return refuse(fault);
	}
	if (fault->reason & vma_flags & VM_EXEC) {
		printf("Exec faults unsupported yet.\n");
		return refuse(fault);
	}
	if (no_progress(fault)) {
		refusal("No progress on fault", fault);
		return refuse(fault);
	}
	int err = serve_page(fault, vma_flags);
	// No frame left: the largest holder over its share may make room. The
	// failed service kept nothing, so the fault is served afresh; each stop
	// is judged anew, since it changes the shares.
	tcb *hog;
	while (err == -12 && (hog = over_share_holder(fault->task))) {
		printf("INITTASK: Task %d holds %d pages, over its share; stopped for task %d.\n", hog->tid,
		       (int)hog->frames, fault->task->tid);
		stop_task(hog);
		err = serve_page_again(fault, vma_flags);
	}
	if (err == -12)
		refusal("No memory to serve fault", fault);
	if (err)
		return refuse(fault);
}

// The task and region of the last fault looked up, in front of the
// lookups: a task takes its faults region by region, and the next fault is
// mostly the same task's in the same region. Only a region that held the
// address is kept, with the task it belongs to. Every change to the tasks
// or their regions forgets it (forget_last_lookup): a stop gives the
// stopped task's regions back, a new or merged region and a shadow change
// the records the lookup would read, and start-up makes the tasks anew.
static struct {
	int tid;
	tcb *task;
	vm_area *vma;
} last_lookup;

void forget_last_lookup(void)
{
	last_lookup = {};
}

static tcb *lookup_task(int tid)
{
	if (tid == last_lookup.tid && last_lookup.task)
		return last_lookup.task;
	return find_task(tid);
}

static vm_area *lookup_vma(tcb *task, u32 address)
{
	// A region is kept only with its task, so a kept region of this task
	// is never none.
	vm_area *vma = last_lookup.vma;
	u32 pfn = address >> PAGE_SHIFT;
	if (task == last_lookup.task && pfn - vma->pfn_start < vma->pfn_end - vma->pfn_start)
		return vma;
	vma = find_vma(address, &task->vm_area_list);
	if (vma)
		last_lookup = {task->tid, task, vma};
	return vma;
}

void do_page_fault(fault_data *fault)
{
	set_prot(fault);
	serve_fault(fault);
}

void page_fault_handler(aligned_fault_kdata *fkdata)
{
	fault_data fault;

	fault.kdata = fkdata;
	classify_fault(&fault);
	// The tid is the message's word: one naming no task of the pager's
	// (thread 0 is the pager itself, whose faults the kernel never sends)
	// is dropped, as no task can be stopped for it.
	int tid = fkdata->tid;
	fault.task = tid > 0 ? lookup_task(tid) : nullptr;
	if (!fault.task) {
		printf("Fault from unknown task, tid: %d, address: %x\n", tid, fault.address);
		return;
	}
	if (fault.task->state == TASK_STOPPED) {
		printf("INITTASK: Ignoring fault from stopped task %d.\n", fault.task->tid);
		return;
	}
	fault.vma = lookup_vma(fault.task, fault.address);
	if (!fault.vma)
		printf("Hmm. No vma for faulty region. Bad things will happen.\n");
	serve_fault(&fault);
}

#undef STEP

// What exception_kdata's kind names, as the exception line prints it.
static const char *exception_kind_text(u32 kind)
{
	switch (kind) {
	case EXCEPTION_ALIGNMENT: return "alignment fault";
	case EXCEPTION_DEBUG: return "debug event";
	case EXCEPTION_EXTERNAL_ABORT: return "external abort";
	case EXCEPTION_DOMAIN: return "domain fault";
	case EXCEPTION_UNDEFINED: return "undefined instruction";
	default: return "unknown exception";
	}
}

// No exception is served: the kernel holds the thread, and a retried
// instruction could only raise it again, so the task is stopped.
void exception_handler(exception_kdata *exc)
{
	// As for faults: a record naming no task of the pager's (thread 0 is
	// the pager, whose exceptions the kernel never sends) is dropped.
	tcb *task = exc->tid > 0 ? find_task(exc->tid) : nullptr;
	if (!task) {
		printf("Exception from unknown task, tid: %d, address: %x\n", exc->tid, exc->address);
		return;
	}
	if (task->state == TASK_STOPPED) {
		printf("INITTASK: Ignoring fault from stopped task %d.\n", task->tid);
		return;
	}
	printf("Exception, tid: %d, kind: %s, address: %x\n", task->tid, exception_kind_text(exc->kind),
	       exc->address);
	stop_task(task);
}
