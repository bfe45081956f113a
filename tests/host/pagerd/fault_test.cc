// Faults served end to end on the twin: the real start-up, scripted task
// accesses, the pager's real loop, and the bytes each task reads back.
#include "fixture.h"

#include <q7lib/arch/message.h>
#include <q7lib/arch/syscalls.h>

#include <functional>

using namespace pagerd_test;

namespace {

// Image 1 has 7 pages, its last one partly filled.
const std::vector<image> FAULT_IMAGES = {{0x208000, 0x213260}, {0x218000, 0x21ee10}, {0x220000, 0x222f64}};
constexpr u32 IMAGE1 = 0x218000;

const u32 PRIVATE = VM_READ | VM_WRITE | VMA_PRIVATE;

// A private region over image 1's 7 pages at virtual pages P to P + 6, where
// no start-up region lies. A private copy goes to the swap page of its
// virtual page.
constexpr u32 P = FREE_ADDRESS >> PAGE_SHIFT;
static_assert(7 <= FREE_PAGES);

constexpr u32 private_page(u32 i)
{
	return (P + i) << PAGE_SHIFT;
}

vm_area *map_private(tcb *t)
{
	EXPECT_EQ(do_mmap(&::initdata.memfile[1], 0, t, private_page(0), PRIVATE, 7), 0);
	vm_area *vma = find_vma(private_page(0), &t->vm_area_list);
	EXPECT_NE(vma, nullptr);
	return vma;
}

// The frame the next alloc_page(1) hands out, checked by taking it and
// giving it back.
u32 next_frame()
{
	u32 f = (u32)(uintptr_t)alloc_page(1);
	EXPECT_EQ(free_page((void *)(uintptr_t)f), 0);
	EXPECT_EQ((u32)(uintptr_t)alloc_page(1), f);
	EXPECT_EQ(free_page((void *)(uintptr_t)f), 0);
	return f;
}

struct fault_test : pager_test {
	void SetUp() override
	{
		pager_test::SetUp();
		boot(FAULT_IMAGES);
	}

	vm_file *image_file(int i) { return &::initdata.memfile[i]; }

	u8 read_byte(int tid, u32 va)
	{
		u8 v = 0;
		EXPECT_TRUE(sim::read(tid, va, &v)) << std::hex << va;
		return v;
	}

	// Pages the pager mapped into its own window and did not unmap again,
	// counted over the calls from index `from` on.
	int window_pages_left(size_t from)
	{
		int n = 0;
		auto &c = sim::calls();
		for (size_t i = from; i < c.size(); i++) {
			if (c[i].op == OP_MAP && c[i].args[4] == 0 && c[i].args[1] >= PAGER_WINDOW)
				n += c[i].args[2];
			if (c[i].op == OP_UNMAP && c[i].args[2] == 0 && c[i].args[0] >= PAGER_WINDOW)
				n -= c[i].args[1];
		}
		return n;
	}

	u32 zero_page()
	{
		u8 v;
		EXPECT_TRUE(sim::read(2, UTCB_ADDRESS, &v));
		return frame(sim::pte(2, UTCB_ADDRESS));
	}

	void post_fault(int tid, u32 pc, u32 fsr, u32 far, u32 pte)
	{
		u32 mr[5] = {pc, fsr, far, (u32)tid, pte};
		sim::post(tid, IPC_TAG_PAGE_FAULT, mr);
	}

	// What a refused fault must leave as it was: the task's descriptors,
	// the bytes of every frame they map, the zero page's count and the
	// frame the allocator hands out next.
	struct space_view {
		std::map<u32, u32> ptes;
		std::vector<std::vector<u8>> frames;
		int zero_count;
		u32 next;
		bool operator==(const space_view &) const = default;
	};
	space_view view(int tid)
	{
		space_view v{sim::ptes(tid), {}, record_of(zero_page_address())->count, next_frame()};
		for (auto [vpn, pte] : v.ptes)
			v.frames.emplace_back(sim::phys(frame(pte)), sim::phys(frame(pte)) + PAGE);
		return v;
	}

	std::string served(int tid)
	{
		return wire("INITTASK: Initiating ipc.\nINITTASK: Handling fault from " +
			    std::to_string(tid) + ".\n");
	}
};

TEST_F(fault_test, first_fetch_reads_the_images_first_page)
{
	size_t from = sim::calls().size();
	u32 word;
	ASSERT_TRUE(sim::fetch(1, TASK_IMAGE_BASE, &word));
	EXPECT_EQ(sim::faults_raised(), 1);
	u8 want[4] = {image_byte(1, 0), image_byte(1, 1), image_byte(1, 2), image_byte(1, 3)};
	EXPECT_EQ(memcmp(&word, want, 4), 0);

	u32 pte = sim::pte(1, TASK_IMAGE_BASE);
	EXPECT_EQ(ap(pte), 0xaa0u);
	u32 f = frame(pte);
	EXPECT_NE(f, IMAGE1);
	EXPECT_EQ(memcmp(sim::phys(f), sim::phys(IMAGE1), PAGE), 0);

	page *p = record_of(f);
	EXPECT_EQ(p->owner, image_file(1));
	EXPECT_EQ(p->f_offset, 0u);
	EXPECT_EQ(p->count, 0);
	EXPECT_EQ(p->virt, TASK_IMAGE_BASE);
	EXPECT_EQ(image_file(1)->page_cache_list.next, &p->list);
	EXPECT_EQ(window_pages_left(from), 0);
	EXPECT_EQ(since_boot(), wire("INITTASK: Initiating ipc.\nINITTASK: Handling fault from 1.\n"));
}

TEST_F(fault_test, last_image_page_reads_zero_past_the_image)
{
	ASSERT_EQ(*sim::phys(0x21ee10), AFTER_IMAGE);
	// A frame fresh from the allocator holds whatever was there before.
	memset(sim::phys(next_frame()), 0xdd, PAGE);
	EXPECT_EQ(read_byte(1, TASK_IMAGE_BASE + 0x6e0f), image_byte(1, 0x6e0f));
	for (u32 va : {TASK_IMAGE_BASE + 0x6e10, TASK_IMAGE_BASE + 0x6fff})
		EXPECT_EQ(read_byte(1, va), 0) << std::hex << va;
}

TEST_F(fault_test, first_store_to_the_stack_takes_two_faults)
{
	ASSERT_TRUE(sim::write(1, TASK_STACK_BASE + 0x10, 0x5a));
	EXPECT_EQ(sim::faults_raised(), 2);

	u32 pte = sim::pte(1, TASK_STACK_BASE + 0x10);
	EXPECT_EQ(ap(pte), 0xff0u);
	u32 f = frame(pte);
	EXPECT_NE(f, zero_page());
	for (u32 o = 0; o < PAGE; o++)
		ASSERT_EQ(*sim::phys(f + o), o == 0x10 ? 0x5a : 0) << o;
	EXPECT_EQ(read_byte(1, TASK_STACK_BASE + 0x10), 0x5a);

	tcb *t = find_task(1);
	page *p = record_of(f);
	EXPECT_EQ(p->owner, t->swap_file);
	EXPECT_EQ(t->swap_file->page_cache_list.next, &p->list);
	EXPECT_EQ(p->f_offset, 0u); // the stack's swap page
	EXPECT_EQ(p->count, 0);
	EXPECT_EQ(p->virt, TASK_STACK_BASE);
}

TEST_F(fault_test, zero_page_counts_the_task_pages_showing_it)
{
	// Anonymous pages read in two tasks share one frame of zeros.
	u32 z = zero_page(); // task 2's utcb page
	EXPECT_EQ(read_byte(1, TASK_STACK_BASE + 0x800), 0);
	EXPECT_EQ(frame(sim::pte(1, TASK_STACK_BASE + 0x800)), z);
	EXPECT_EQ(ap(sim::pte(1, TASK_STACK_BASE + 0x800)), 0xaa0u);
	EXPECT_EQ(record_of(z)->count, 2);
	EXPECT_TRUE(list_empty(&record_of(z)->list));

	// A write replaces task 1's mapping and gives its reference back.
	ASSERT_TRUE(sim::write(1, TASK_STACK_BASE + 0x800, 1));
	EXPECT_EQ(record_of(z)->count, 1);
	EXPECT_EQ(frame(sim::pte(2, UTCB_ADDRESS)), z);
	for (u32 o = 0; o < PAGE; o++)
		ASSERT_EQ(*sim::phys(z + o), 0) << o;
}

TEST_F(fault_test, fetch_from_anonymous_region_is_served_as_read)
{
	u32 z = zero_page();
	u32 word = 1;
	ASSERT_TRUE(sim::fetch(1, TASK_STACK_BASE, &word));
	EXPECT_EQ(word, 0u);
	EXPECT_EQ(sim::pte(1, TASK_STACK_BASE), z | 0xaa2);
}

TEST_F(fault_test, store_into_image_page_writes_the_shared_frame)
{
	EXPECT_EQ(read_byte(1, TASK_IMAGE_BASE + 0x1004), image_byte(1, 0x1004));
	u32 f = frame(sim::pte(1, TASK_IMAGE_BASE + 0x1004));
	size_t from = sim::calls().size();

	ASSERT_TRUE(sim::write(1, TASK_IMAGE_BASE + 0x1004, 0x99));
	EXPECT_EQ(sim::faults_raised(), 2);
	EXPECT_EQ(sim::pte(1, TASK_IMAGE_BASE + 0x1004), f | 0xff2);
	EXPECT_EQ(read_byte(1, TASK_IMAGE_BASE + 0x1004), 0x99);
	EXPECT_EQ(read_byte(1, TASK_IMAGE_BASE + 0x1005), image_byte(1, 0x1005));
	EXPECT_EQ(*sim::phys(IMAGE1 + 0x1004), image_byte(1, 0x1004)); // boot image untouched
	EXPECT_EQ(record_of(f)->count, 0);
	EXPECT_EQ(list_length(&image_file(1)->page_cache_list), 1);
	EXPECT_EQ(window_pages_left(from), 0);

	// The same object page read again elsewhere gets a fresh frame: the
	// page cache is written, never searched.
	ASSERT_EQ(do_mmap(image_file(1), 1, find_task(2), FREE_ADDRESS, 0x0e, 1), 0);
	EXPECT_EQ(read_byte(2, FREE_ADDRESS + 0x4), image_byte(1, 0x1004));
	EXPECT_NE(frame(sim::pte(2, FREE_ADDRESS)), f);
	EXPECT_EQ(list_length(&image_file(1)->page_cache_list), 2);
}

TEST_F(fault_test, private_region_copies_on_write)
{
	tcb *t = find_task(1);
	vm_area *vma = map_private(t);

	const u32 va = private_page(1) + 5;
	EXPECT_EQ(read_byte(1, va), image_byte(1, 0x1005));
	u32 old = frame(sim::pte(1, va));
	int faults = sim::faults_raised();

	ASSERT_TRUE(sim::write(1, va, 0xab));
	EXPECT_EQ(sim::faults_raised(), faults + 1);
	u32 pte = sim::pte(1, va);
	EXPECT_EQ(ap(pte), 0xff0u);
	u32 copy = frame(pte);
	EXPECT_NE(copy, old);
	EXPECT_EQ(read_byte(1, va), 0xab);
	EXPECT_EQ(read_byte(1, va + 1), image_byte(1, 0x1006));
	EXPECT_EQ(memcmp(sim::phys(old), sim::phys(IMAGE1 + PAGE), PAGE), 0); // object's frame kept
	EXPECT_EQ(*sim::phys(IMAGE1 + 0x1005), image_byte(1, 0x1005));

	page *o = record_of(old), *c = record_of(copy);
	EXPECT_EQ(o->count, -1);
	EXPECT_EQ(o->virt, 0u);
	EXPECT_EQ(o->owner, image_file(1));
	EXPECT_FALSE(list_empty(&o->list));
	EXPECT_EQ(c->owner, t->swap_file);
	EXPECT_EQ(t->swap_file->page_cache_list.next, &c->list);
	EXPECT_EQ(c->f_offset, P + 1);
	EXPECT_EQ(c->count, 0);
	EXPECT_EQ(c->virt, private_page(1));

	// Shadows grow by adjacent copies and a distant one starts a new shadow.
	struct shadow {
		u32 pfn_start, pfn_end, f_offset;
		bool operator==(const shadow &) const = default;
	};
	auto shadows = [&] {
		std::vector<shadow> out;
		for (vm_area &s : list_entries(&vma->shadow_list, &vm_area::shadow_list)) {
			EXPECT_EQ(s.flags, PRIVATE);
			EXPECT_EQ(s.owner, t->swap_file);
			out.push_back({s.pfn_start, s.pfn_end, s.f_offset});
		}
		return out;
	};
	EXPECT_EQ(shadows(), (std::vector<shadow>{{P + 1, P + 2, P + 1}}));
	ASSERT_TRUE(sim::write(1, private_page(2), 1));
	EXPECT_EQ(shadows(), (std::vector<shadow>{{P + 1, P + 3, P + 1}}));
	ASSERT_TRUE(sim::write(1, private_page(0), 1));
	EXPECT_EQ(shadows(), (std::vector<shadow>{{P, P + 3, P}}));
	EXPECT_EQ(record_of(frame(sim::pte(1, private_page(0))))->f_offset, P);
	ASSERT_TRUE(sim::write(1, private_page(5), 1));
	EXPECT_EQ(shadows(), (std::vector<shadow>{{P + 5, P + 6, P + 5}, {P, P + 3, P}}));
	// Shadows never enter the task's region list.
	EXPECT_EQ(list_length(&t->vm_area_list), START_REGIONS + 1);
}

TEST_F(fault_test, private_write_to_a_page_not_mapped_copies_at_once)
{
	tcb *t = find_task(1);
	vm_area *vma = map_private(t);

	// The kernel never reports such a write; the pager serves it all the same.
	fault_data f = {};
	aligned_fault_kdata k = {0, 0x7, private_page(3) + 8, 1, 0};
	f.kdata = &k;
	f.reason = VM_WRITE;
	f.address = k.far;
	f.vma = vma;
	f.task = t;
	EXPECT_EQ(do_file_page(&f), 0);
	u32 pte = sim::pte(1, private_page(3));
	EXPECT_EQ(ap(pte), 0xff0u);
	EXPECT_EQ(memcmp(sim::phys(frame(pte)), sim::phys(IMAGE1 + 3 * PAGE), PAGE), 0);
	page *p = record_of(frame(pte));
	EXPECT_EQ(p->owner, t->swap_file);
	EXPECT_EQ(p->f_offset, P + 3);
	ASSERT_FALSE(list_empty(&vma->shadow_list));
	vm_area *s = list_entry(vma->shadow_list.next, &vm_area::shadow_list);
	EXPECT_EQ(s->pfn_start, P + 3);
	EXPECT_EQ(s->pfn_end, P + 4);
}

TEST_F(fault_test, fault_outside_every_region_stops_only_that_task)
{
	u8 v;
	EXPECT_FALSE(sim::read(1, FREE_ADDRESS, &v));
	EXPECT_EQ(sim::faults_raised(), 1);
	EXPECT_EQ(since_boot(), wire("INITTASK: Initiating ipc.\n"
				     "INITTASK: Handling fault from 1.\n"
				     "Hmm. No vma for faulty region. Bad things will happen.\n" +
				     refusal_line("Illegal access", 1, FREE_ADDRESS) + stop_line(1, 0)));
	EXPECT_EQ(sim::pte(1, FREE_ADDRESS), 0u);
	EXPECT_TRUE(sim::thread(1)->stopped);
	EXPECT_EQ(find_task(1)->state, TASK_STOPPED);
	auto stops = sim::calls_named(OP_THREAD_CONTROL);
	EXPECT_EQ(stops.back().args, (std::vector<u32>{THREAD_STOP, 1, 1}));

	// The other task goes on being served.
	EXPECT_TRUE(sim::fetch(2, TASK_IMAGE_BASE));

	// A later message from the stopped task is ignored.
	mark();
	size_t calls = sim::calls().size();
	post_fault(1, TASK_IMAGE_BASE, 0x100, 0, 0);
	handle_faults();
	EXPECT_EQ(since_boot(), wire("INITTASK: Initiating ipc.\n"
				     "INITTASK: Handling fault from 1.\n"
				     "INITTASK: Ignoring fault from stopped task 1.\n"));
	EXPECT_EQ(sim::calls().size(), calls + 1); // the receive alone
}

// The pager keeps the task and region of its last lookup in front of the
// lookups; each change to tasks or regions must leave the next fault served
// as if nothing had been kept.
TEST_F(fault_test, remembered_lookup_after_a_stop)
{
	EXPECT_EQ(read_byte(1, TASK_IMAGE_BASE + 4), image_byte(1, 4)); // task 1's image remembered
	// Another task's fault at the same address is its own.
	EXPECT_EQ(read_byte(2, TASK_IMAGE_BASE + 8), image_byte(2, 8));
	EXPECT_EQ(read_byte(1, TASK_IMAGE_BASE + 0x1004), image_byte(1, 0x1004));
	stop_task(find_task(1));

	// The same address in the other task is that task's own image.
	EXPECT_EQ(read_byte(2, TASK_IMAGE_BASE + 4), image_byte(2, 4));
	// The stopped task's next fault finds its record stopped.
	mark();
	post_fault(1, TASK_IMAGE_BASE, 0x100, 0, 0);
	handle_faults();
	EXPECT_EQ(since_boot(), wire("INITTASK: Initiating ipc.\n"
				     "INITTASK: Handling fault from 1.\n"
				     "INITTASK: Ignoring fault from stopped task 1.\n"));
	EXPECT_EQ(read_byte(2, TASK_IMAGE_BASE + 0x1000), image_byte(2, 0x1000));
}

TEST_F(fault_test, remembered_lookup_after_a_region_change)
{
	tcb *t = find_task(1);
	EXPECT_EQ(read_byte(1, TASK_IMAGE_BASE + 4), image_byte(1, 4));
	// A new region, then one that merges into it: each fault in them is
	// served from their object, and the image stays the image.
	ASSERT_EQ(do_mmap(image_file(2), 0, t, FREE_ADDRESS, VM_READ | VM_WRITE | VM_EXEC, 1), 0);
	EXPECT_EQ(read_byte(1, FREE_ADDRESS + 4), image_byte(2, 4));
	ASSERT_EQ(do_mmap(image_file(2), 1, t, FREE_ADDRESS + 0x1000, VM_READ | VM_WRITE | VM_EXEC, 1), 0);
	EXPECT_EQ(list_length(&t->vm_area_list), 4); // merged: the image, stack, utcb and this one
	EXPECT_EQ(read_byte(1, FREE_ADDRESS + 0x1008), image_byte(2, 0x1008));
	EXPECT_EQ(read_byte(1, TASK_IMAGE_BASE + 0x1004), image_byte(1, 0x1004));
	// Past the merged region's end lies no region.
	u8 v;
	EXPECT_FALSE(sim::read(1, FREE_ADDRESS + 0x2000, &v));
}

TEST_F(fault_test, remembered_lookup_after_a_shadow)
{
	tcb *t = find_task(1);
	vm_area *vma = map_private(t);
	for (u32 i : {1u, 2u, 5u}) {
		const u32 va = private_page(i) + 3;
		EXPECT_EQ(read_byte(1, va), image_byte(1, i * PAGE + 3)) << i;
		ASSERT_TRUE(sim::write(1, va, (u8)(0x40 + i))) << i; // a shadow made, grown, made
		EXPECT_EQ(read_byte(1, va), 0x40 + i) << i;
		EXPECT_EQ(read_byte(1, va + 1), image_byte(1, i * PAGE + 4)) << i;
	}
	EXPECT_EQ(list_length(&vma->shadow_list), 2);
	EXPECT_EQ(read_byte(1, TASK_IMAGE_BASE + 4), image_byte(1, 4));
}

TEST_F(fault_test, write_to_a_region_without_write_is_illegal)
{
	ASSERT_EQ(do_mmap(nullptr, 0, find_task(1), FREE_ADDRESS, VM_READ | VMA_ANON, 1), 0);
	mark();
	u32 seen = 0;
	sim::set_stop_hook([&](int) { seen = sim::pte(1, FREE_ADDRESS); });
	EXPECT_FALSE(sim::write(1, FREE_ADDRESS + 0x10, 1));
	EXPECT_EQ(sim::faults_raised(), 2); // served as a read, then refused
	EXPECT_EQ(since_boot(),
		  wire("INITTASK: Initiating ipc.\n"
		       "INITTASK: Handling fault from 1.\n"
		       "INITTASK: Initiating ipc.\n"
		       "INITTASK: Handling fault from 1.\n" +
		       refusal_line("Illegal access", 1, FREE_ADDRESS + 0x10) + stop_line(1, 0)));
	EXPECT_EQ(ap(seen), 0xaa0u); // the read's zero page, until the stop
	EXPECT_TRUE(sim::thread(1)->stopped);
	EXPECT_EQ(sim::pte(1, FREE_ADDRESS), 0u);
	EXPECT_EQ(record_of(frame(seen))->count, 0);
}

TEST_F(fault_test, regions_with_no_access_or_exec_reasons_are_refused)
{
	tcb *t = find_task(1);
	ASSERT_EQ(do_mmap(nullptr, 0, t, FREE_ADDRESS, VM_NONE | VMA_ANON, 1), 0);
	mark();
	aligned_fault_kdata k = {0, 0x7, FREE_ADDRESS, 1, 0};
	fault_data f = {&k, VM_READ, FREE_ADDRESS, find_vma(FREE_ADDRESS, &t->vm_area_list), t};
	do_page_fault(&f);
	EXPECT_EQ(since_boot(), wire(refusal_line("Illegal access", 1, FREE_ADDRESS) + stop_line(1, 0)));

	// No classification reports an execute; were one to come, it is refused.
	mark();
	tcb *t2 = find_task(2);
	fault_data x = {&k, VM_EXEC, TASK_IMAGE_BASE, find_vma(TASK_IMAGE_BASE, &t2->vm_area_list), t2};
	do_page_fault(&x);
	EXPECT_EQ(since_boot(), wire("Exec faults unsupported yet.\n" + stop_line(2, 0)));
	EXPECT_EQ(sim::pte(1, FREE_ADDRESS), 0u);
	EXPECT_EQ(sim::pte(2, TASK_IMAGE_BASE), 0u);
	EXPECT_TRUE(sim::thread(1)->stopped);
	EXPECT_TRUE(sim::thread(2)->stopped);
}

TEST_F(fault_test, sync_and_unknown_tags_are_only_reported)
{
	sim::post(1, IPC_TAG_SYNC, nullptr);
	handle_faults();
	sim::post(2, IPC_TAG_PING, nullptr);
	handle_faults();
	EXPECT_EQ(since_boot(), wire("INITTASK: Initiating ipc.\n"
				     "INITTASK: Synced with waiting thread.\n"
				     "INITTASK: Initiating ipc.\n"
				     "INITTASK: Unrecognised ipc tag (2)received. Ignoring.\n"));
	EXPECT_TRUE(sim::sent().empty());
	EXPECT_EQ(sim::calls_named(OP_IPC).size(), 2u);
	for (auto &c : sim::calls_named(OP_IPC))
		EXPECT_EQ(c.args, (std::vector<u32>{(u32)TID_NONE, (u32)TID_ANY, 0}));
}

TEST_F(fault_test, fault_words_are_taken_in_register_order)
{
	// A data fault: the address is far, not faulty_pc.
	post_fault(2, TASK_IMAGE_BASE, 0x7, TASK_IMAGE_BASE + 0x1234, 0);
	handle_faults();
	EXPECT_EQ(sim::pte(2, TASK_IMAGE_BASE), 0u);
	EXPECT_EQ(ap(sim::pte(2, TASK_IMAGE_BASE + 0x1000)), 0xaa0u);
	// A fetch: the address is faulty_pc.
	post_fault(2, TASK_IMAGE_BASE + 0x2008, 0x100, TASK_IMAGE_BASE, 0);
	handle_faults();
	EXPECT_EQ(sim::pte(2, TASK_IMAGE_BASE), 0u);
	EXPECT_EQ(ap(sim::pte(2, TASK_IMAGE_BASE + 0x2000)), 0xaa0u);
	EXPECT_EQ(since_boot(), wire("INITTASK: Initiating ipc.\nINITTASK: Handling fault from 2.\n"
				     "INITTASK: Initiating ipc.\nINITTASK: Handling fault from 2.\n"));
}

// Fault records no mapping can mend, each formerly a BUG, a lost frame or
// a fault for ever: the pte already allows the access, or names a frame
// the service would replace. Each stops its task with one line and
// changes nothing, and the pager goes on serving the other task.
TEST_F(fault_test, faults_no_mapping_can_mend_stop_only_that_task)
{
	constexpr u32 CURRENT = ~0u; // the pte the kernel would find now
	constexpr u32 FETCH = FSR_PREFETCH | 0x2, ALIGNMENT = 0x1;
	struct {
		const char *name;
		std::function<void()> before;
		u32 pc, fsr, far, pte;
		const char *line; // the refusal, before its tid and address
	} cases[] = {
		{"fetch from a readable image page", [] { sim::fetch(1, TASK_IMAGE_BASE); }, TASK_IMAGE_BASE,
		 FETCH, 0, CURRENT, "Read fault on a mapped page"},
		{"fetch from a written stack page", [] { sim::write(1, TASK_STACK_BASE + 0x10, 0x5a); },
		 TASK_STACK_BASE + 0x10, FETCH, 0, CURRENT, "Read fault on a mapped page"},
		{"data fault on a written stack page", [] { sim::write(1, TASK_STACK_BASE + 0x10, 0x5a); },
		 TASK_IMAGE_BASE + 0x40, ALIGNMENT, TASK_STACK_BASE + 0x12, CURRENT,
		 "Write fault on a writable page"},
		{"data fault on a written image page", [] { sim::write(1, TASK_IMAGE_BASE + 0x1004, 0x99); },
		 TASK_IMAGE_BASE + 0x40, ALIGNMENT, TASK_IMAGE_BASE + 0x1006, CURRENT,
		 "Write fault on a writable page"},
		{"data fault on a written private copy",
		 [] {
			 map_private(find_task(1));
			 sim::write(1, private_page(1) + 5, 0xab);
		 },
		 TASK_IMAGE_BASE + 0x40, ALIGNMENT, private_page(1) + 6, CURRENT,
		 "Write fault on a writable page"},
		{"anonymous write over a frame not the zero page", [] {}, TASK_IMAGE_BASE + 0x40, 0xf,
		 TASK_STACK_BASE, 0x00300aa2, "Write fault not over the zero page"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		sim::reset();
		sim::set_pager_turn(handle_faults);
		boot(FAULT_IMAGES);
		c.before();
		u32 address = (c.fsr & FSR_PREFETCH) ? c.pc : c.far;
		u32 pte = c.pte == CURRENT ? sim::pte(1, address) : c.pte;
		space_view was = view(1), at_stop;
		// Nothing changed up to the stop; what came back is in its line.
		stop_seen stop;
		sim::set_stop_hook([&](int) {
			at_stop = view(1);
			stop.tid = 1;
			stop.free_pages = free_page_count();
		});
		mark();

		post_fault(1, c.pc, c.fsr, c.far, pte);
		handle_faults();
		EXPECT_EQ(since_boot(), served(1) + wire(refusal_line(c.line, 1, address) + stop.line()));
		EXPECT_TRUE(at_stop == was);
		EXPECT_TRUE(sim::thread(1)->stopped);
		EXPECT_EQ(find_task(1)->state, TASK_STOPPED);

		mark();
		EXPECT_TRUE(sim::fetch(2, TASK_IMAGE_BASE));
		EXPECT_EQ(since_boot(), served(2));
	}
}

// A descriptor whose access fields grant the task nothing (mixed fields,
// or user no-access) maps nothing for it: a data fault on it is a first
// read, served as on an empty entry, whatever frame the entry names.
TEST_F(fault_test, entry_granting_no_access_is_served_as_a_first_read)
{
	struct {
		const char *name;
		u32 address, pte;
		bool image;
	} cases[] = {
		{"mixed fields on the stack", TASK_STACK_BASE + 0x20, 0x00300fa2, false},
		{"mixed fields on an image page", TASK_IMAGE_BASE + 0x1008, 0x00300fa2, true},
		{"user no-access on an image page", TASK_IMAGE_BASE + 0x2010, 0x00300552, true},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		sim::reset();
		sim::set_pager_turn(handle_faults);
		boot(FAULT_IMAGES);
		const u32 zero = zero_page_address();
		const int zero_count = record_of(zero)->count;
		mark();

		post_fault(1, TASK_IMAGE_BASE + 0x40, 0xf, c.address, c.pte);
		handle_faults();
		EXPECT_EQ(since_boot(), served(1));
		EXPECT_FALSE(sim::thread(1)->stopped);
		const u32 pte = sim::pte(1, c.address);
		EXPECT_EQ(ap(pte), 0xaa0u); // readable only, so a store faults again
		const u32 page = c.address & ~PAGE_MASK;
		if (c.image) {
			EXPECT_NE(frame(pte), zero);
			EXPECT_EQ(memcmp(sim::phys(frame(pte)), sim::phys(IMAGE1 + (page - TASK_IMAGE_BASE)),
					 PAGE),
				  0);
			EXPECT_EQ(record_of(frame(pte))->owner, image_file(1));
		} else {
			EXPECT_EQ(frame(pte), zero);
			EXPECT_EQ(record_of(zero)->count, zero_count + 1);
		}
	}
}

TEST_F(fault_test, fault_naming_no_task_is_dropped)
{
	// Thread 0 is the pager; -1 is what a task record holds before the
	// kernel made its thread.
	for (int tid : {0, 9, -1}) {
		mark();
		size_t calls = sim::calls().size();
		post_fault(tid, TASK_IMAGE_BASE, 0x7, 0x1000, 0);
		handle_faults();
		EXPECT_EQ(since_boot(), served(tid) + wire("Fault from unknown task, tid: " +
							   std::to_string(tid) + ", address: 1000\n"))
			<< tid;
		EXPECT_EQ(sim::calls().size(), calls + 1); // the receive alone
	}
	EXPECT_TRUE(sim::fetch(1, TASK_IMAGE_BASE));
	EXPECT_TRUE(sim::fetch(2, TASK_IMAGE_BASE));
	EXPECT_FALSE(sim::thread(1)->stopped || sim::thread(2)->stopped);
}

// A kernel that will not make the task's mapping: the task faults again on
// the same page for the same reason each time it retries.
TEST_F(fault_test, same_fault_served_three_times_in_a_row_stops_the_task)
{
	size_t maps = sim::calls_named(OP_MAP).size();
	stop_seen stop;
	stop.watch();
	sim::fail_call(OP_MAP, 0, -12, 3);
	u8 v;
	EXPECT_FALSE(sim::read(1, TASK_STACK_BASE + 0x10, &v, 2));
	// Elsewhere in the page is the same fault.
	EXPECT_FALSE(sim::read(1, TASK_STACK_BASE + 0x7f0, &v, 2));
	EXPECT_EQ(sim::faults_raised(), 4);
	EXPECT_EQ(sim::calls_named(OP_MAP).size(), maps + 3); // the fourth is not served
	EXPECT_EQ(
		since_boot(),
		served(1) + served(1) + served(1) + served(1) +
			wire(refusal_line("No progress on fault", 1, TASK_STACK_BASE + 0x7f0) + stop.line()));
	EXPECT_TRUE(sim::thread(1)->stopped);

	mark();
	EXPECT_TRUE(sim::fetch(2, TASK_IMAGE_BASE));
	EXPECT_EQ(since_boot(), served(2));
}

TEST_F(fault_test, repeats_of_another_reason_or_after_another_task_are_served)
{
	// Two reads the kernel would not map and the one it did: the store
	// after them is another fault, not the fourth of the same.
	sim::fail_call(OP_MAP, 0, -12, 2);
	ASSERT_TRUE(sim::write(1, TASK_STACK_BASE + 0x10, 0x5a));
	EXPECT_EQ(sim::faults_raised(), 4);

	// Three reads not mapped, then task 2 runs: the next read is served.
	sim::fail_call(OP_MAP, 0, -12, 3);
	u8 v;
	EXPECT_FALSE(sim::read(1, UTCB_ADDRESS + 0x10, &v, 3));
	EXPECT_TRUE(sim::fetch(2, TASK_IMAGE_BASE));
	EXPECT_TRUE(sim::read(1, UTCB_ADDRESS + 0x10, &v, 1));
	EXPECT_EQ(sim::faults_raised(), 4 + 3 + 1 + 1);
	EXPECT_EQ(since_boot().find("No progress"), std::string::npos);
	EXPECT_FALSE(sim::thread(1)->stopped);
}

TEST_F(fault_test, broken_invariants_end_in_bug)
{
	tcb *t = find_task(1);
	const std::string file_page = bug_in("src/fault.cc", "file_page");
	const std::string anon_page = bug_in("src/fault.cc", "anon_page");
	auto poison_next_frame = [] {
		page *p = record_of(next_frame());
		list_add(&p->list, &find_task(2)->swap_file->page_cache_list);
	};
	struct {
		const char *name;
		std::function<void()> run;
		std::string report;
	} cases[] = {
		{"fresh frame already cached, file",
		 [&] {
			 poison_next_frame();
			 sim::fetch(1, TASK_IMAGE_BASE);
		 },
		 file_page},
		{"fresh frame already cached, anonymous",
		 [&] {
			 u8 v;
			 sim::read(1, TASK_STACK_BASE, &v);
			 poison_next_frame();
			 sim::write(1, TASK_STACK_BASE, 1);
		 },
		 anon_page},
		{"fresh frame already cached, private copy",
		 [&] {
			 map_private(t);
			 u8 v;
			 sim::read(1, private_page(0), &v);
			 poison_next_frame();
			 sim::write(1, private_page(0), 1);
		 },
		 file_page},
		{"copy outside its region",
		 [&] {
			 aligned_fault_kdata k = {0, 0xf, private_page(10), 1, 0};
			 fault_data f = {&k, VM_WRITE, private_page(10), map_private(t), t};
			 copy_on_write_vma(&f);
		 },
		 bug_in("src/fault.cc", "copy_on_write_vma")},
		{"zero page put more than taken", [] { put_zero_page(); },
		 bug_in("src/zpage.cc", "put_zero_page")},
	};
	for (auto &c : cases)
		EXPECT_DEATH(c.run(), c.report) << c.name;
}

struct out_of_memory_test : pager_test {};

TEST_F(out_of_memory_test, fault_without_a_frame_stops_only_that_task)
{
	// The last frame goes to no task, so no task is over its share and
	// none is stopped for another.
	boot(FAULT_IMAGES, frames_leaving(1));
	ASSERT_NE(alloc_page(1), nullptr);
	ASSERT_EQ(alloc_page(1), nullptr);

	mark();
	EXPECT_FALSE(sim::fetch(2, TASK_IMAGE_BASE));
	EXPECT_EQ(since_boot(),
		  wire("INITTASK: Initiating ipc.\n"
		       "INITTASK: Handling fault from 2.\n" +
		       refusal_line("No memory to serve fault", 2, TASK_IMAGE_BASE) + stop_line(2, 0)));
	EXPECT_EQ(sim::pte(2, TASK_IMAGE_BASE), 0u);
	EXPECT_TRUE(sim::thread(2)->stopped);
	EXPECT_TRUE(list_empty(&::initdata.memfile[2].page_cache_list));

	// Task 1's zero-page read needs no frame and is still served; its store
	// is refused without giving up the zero page it shows, until the stop
	// gives back that reference.
	u8 v = 1;
	ASSERT_TRUE(sim::read(1, UTCB_ADDRESS + 0x10, &v));
	EXPECT_EQ(v, 0);
	u32 zp = frame(sim::pte(1, UTCB_ADDRESS + 0x10));
	EXPECT_EQ(record_of(zp)->count, 1);
	u32 seen = 0;
	int count_seen = 0;
	sim::set_stop_hook([&](int) {
		seen = frame(sim::pte(1, UTCB_ADDRESS + 0x10));
		count_seen = record_of(zp)->count;
	});
	mark();
	EXPECT_FALSE(sim::write(1, UTCB_ADDRESS + 0x10, 1));
	EXPECT_EQ(seen, zp);
	EXPECT_EQ(count_seen, 1);
	EXPECT_EQ(since_boot(),
		  wire("INITTASK: Initiating ipc.\n"
		       "INITTASK: Handling fault from 1.\n" +
		       refusal_line("No memory to serve fault", 1, UTCB_ADDRESS + 0x10) + stop_line(1, 0)));
	EXPECT_TRUE(sim::thread(1)->stopped);
	EXPECT_EQ(record_of(zp)->count, 0);
	EXPECT_EQ(free_page_count(), 0);
}

TEST_F(out_of_memory_test, copy_without_a_shadow_record_keeps_nothing)
{
	boot(FAULT_IMAGES, frames_leaving(2));
	tcb *t = find_task(1);
	vm_area *vma = map_private(t);
	u8 v;
	ASSERT_TRUE(sim::read(1, private_page(1), &v)); // one frame left after this
	u32 old = frame(sim::pte(1, private_page(1)));
	fill_heap();

	// What the refusal left, seen when the pager stops the task and before
	// it gives anything back.
	bool stopped = false;
	sim::set_stop_hook([&](int) {
		stopped = true;
		EXPECT_TRUE(list_empty(&vma->shadow_list));
		EXPECT_EQ(sim::pte(1, private_page(1)), old | 0xaa2);
		EXPECT_EQ(record_of(old)->count, 0);
		EXPECT_EQ(record_of(old)->virt, private_page(1));
		EXPECT_TRUE(list_empty(&t->swap_file->page_cache_list));
		// The frame taken for the copy went back to the allocator.
		EXPECT_EQ(free_page_count(), 1);
	});
	EXPECT_FALSE(sim::write(1, private_page(1), 1));
	EXPECT_TRUE(stopped);
	EXPECT_NE(sim::console().find(wire(refusal_line("No memory to serve fault", 1, private_page(1)))),
		  std::string::npos);
	EXPECT_EQ(record_of(old)->count, -1);
	EXPECT_TRUE(list_empty(&record_of(old)->list));
}

} // namespace
