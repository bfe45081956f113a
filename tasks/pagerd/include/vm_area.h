// The pager's records of address spaces: regions, the memory objects behind
// them, one record per physical frame, and the operations of object pagers.
#pragma once

#include <q7/arch/arm/types.h>
#include <q7/lib/list.h>
#include <stddef.h>

// Region flags, fault reasons and decoded page permissions share these bits,
// so a permission test is one bitwise and of a reason with a region's flags.
#define VM_NONE	    0x01u // no access at all / the page is not accessible
#define VM_READ	    0x02u
#define VM_WRITE    0x04u
#define VM_EXEC	    0x08u
#define VMA_ANON    0x10u // zero-filled memory backed by the task's swap file
#define VMA_PRIVATE 0x20u // writes go to private copies, never to the object

struct fault_data;
struct vm_file;

struct inode {
	u32 i_addr; // 0x00: physical address of the object's first byte
};

struct vm_pager_ops {
	// Fill, or write back, the faulting page of the region's object through
	// a page mapped in the pager's own space.
	void (*read_page)(fault_data *fault, void *dest_page); // 0x00
	void (*write_page)(fault_data *fault, void *src_page); // 0x04
};

struct vm_pager {
	vm_pager_ops ops; // 0x00
};

// A region of a task's space, or a shadow region holding private copies.
struct vm_area {
	list_head list;	       // 0x00: link in the task's vm_area_list; unlinked in a shadow
	list_head shadow_list; // 0x08: head of shadows (top level) / link in the parent's list
	u32 pfn_start;	       // 0x10: first virtual page
	u32 pfn_end;	       // 0x14: first virtual page after the region
	u32 flags;	       // 0x18
	u32 f_offset;	       // 0x1c: object page backing pfn_start
	vm_file *owner;	       // 0x20: backing object
};
static_assert(sizeof(vm_area) == 0x24);
static_assert(offsetof(vm_area, owner) == 0x20);

// One record per physical frame, indexed by frame number.
struct page {
	int count;	// 0x00: -1 free, then hand-outs minus replaced mappings, minus 1
	list_head list; // 0x04: link in owner's page_cache_list; self when in none
	u32 virt;	// 0x0c: task address of the last mapping, 0 once replaced
			// (the record's "virtual": a keyword in C++)
	vm_file *owner; // 0x10: the object whose page the frame holds
	int holder;	// 0x14: tid of the task the frame was handed to
	u32 f_offset;	// 0x18: page offset within owner
};
static_assert(sizeof(page) == 28);

extern page *page_array;

extern vm_pager default_file_pager;
extern vm_pager swap_pager;

void vm_file_pager_read_page(fault_data *fault, void *dest_page);
void vm_file_pager_write_page(fault_data *fault, void *src_page);
void vm_swapper_read_page(fault_data *fault, void *dest_page);
void vm_swapper_write_page(fault_data *fault, void *src_page);

// The region of the list that holds addr, newest first; none if no region does.
static inline vm_area *find_vma(u32 addr, list_head *vm_area_list)
{
	u32 pfn = addr >> PAGE_SHIFT;
	for (vm_area &vma : list_entries(vm_area_list, &vm_area::list))
		if (vma.pfn_start <= pfn && pfn < vma.pfn_end)
			return &vma;
	return nullptr;
}

// Fault service (src/fault).
void do_page_fault(fault_data *fault);
int do_anon_page(fault_data *fault);
int do_file_page(fault_data *fault);
vm_area *copy_on_write_vma(fault_data *fault);
// Start-up: no fault has been served yet, and no lookup is remembered.
void forget_last_fault(void);
// The tasks or their regions changed: the task and region that the last
// fault's lookup found are not to be taken for the next one's.
void forget_last_lookup(void);

// The shared zero page (src/zpage): its frame and that frame's record, set
// once by init_zero_page. The accessors are inline, since the anonymous
// faults ask for them every time.
int init_zero_page(void);
extern u32 zpage_p;
extern page *zpage;
// A reference taken: one more task page shows the zero page.
inline u32 get_zero_page(void)
{
	zpage->count++;
	return zpage_p;
}
// The zero page's frame, without taking a reference.
inline u32 zero_page_address(void)
{
	return zpage_p;
}
// A reference given back; the count never falls below the pager's own.
void put_zero_page(void);
