// The pager's start-up on the twin: the console transcript, the kernel
// calls, the page array, the tasks' records, and every way start-up ends.
#include "fixture.h"

#include <q7lib/arch/message.h>
#include <q7lib/arch/syscalls.h>

#include <algorithm>
#include <functional>

using namespace pagerd_test;

namespace {

const char *FATAL = "FATAL: Inittask failed during initialisation. exiting.\n";

std::string hex(u32 v)
{
	char s[11];
	snprintf(s, sizeof s, "0x%x", v);
	return s;
}

// A task's start on the console: its regions, then its thread.
std::vector<std::string> task_lines(int id, u32 image_pages)
{
	std::vector<std::string> out;
	for (const task_region &r : task_regions(image_pages)) {
		// An anonymous region reserves its swap pages before do_mmap names it.
		if (r.anon)
			out.push_back("Set up swapfile for anon vma @ pfn offset " +
				      std::to_string(r.offset) + ". Swap file size: " +
				      std::to_string((r.offset + r.pages) * PAGE) + " bytes.");
		out.push_back("do_mmap: Mapping " + hex(r.start) + " - " + hex(r.end()));
	}
	std::string n = std::to_string(id);
	out.insert(out.end(), {"Creating new thread.", "New task with id: " + n + ", space id: " + n,
			       "Starting task with id " + n});
	return out;
}

const std::vector<std::string> MAP_AND_MEMORY_LINES = {
	"Pages start at address 0x0",
	"Pages end at address 0x8000000",
	"The used page areas are:",
	"Used: 0x0 - 0x228000",
	"Total of 552 pages. 2208 Kbytes.",
	"INITTASK: Initialised physmem.",
	"INITTASK: Initialised page allocator.",
	"INITTASK: Initialised zero page.",
	"INITTASK: Initialised own utcb.",
	"INITTASK: Initialised kmalloc.",
};

bool in_window(u32 va)
{
	return va >= PAGER_WINDOW && va < PAGER_WINDOW_END;
}

// The calls that are not the pager's own window mappings.
std::vector<std::pair<q7_op, std::vector<u32>>> kernel_calls()
{
	std::vector<std::pair<q7_op, std::vector<u32>>> out;
	for (auto &c : sim::calls()) {
		if (c.op == OP_MAP && in_window(c.args[1]))
			continue;
		if (c.op == OP_UNMAP && in_window(c.args[0]))
			continue;
		out.push_back({c.op, c.args});
	}
	return out;
}

TEST_F(pager_test, board_start_up_transcript_then_the_loop)
{
	board();
	ASSERT_EQ(initialise(), 0);
	sim::post(1, IPC_TAG_SYNC, nullptr);
	handle_faults();

	std::vector<std::string> want = MAP_AND_MEMORY_LINES;
	for (auto &l : task_lines(1, 4))
		want.push_back(l);
	for (auto &l : task_lines(2, 3))
		want.push_back(l);
	want.push_back("INITTASK: Initiating ipc.");
	want.push_back("INITTASK: Synced with waiting thread.");
	EXPECT_EQ(console_lines(), want);
}

TEST_F(pager_test, main_runs_start_up_then_waits_for_messages)
{
	board();
	EXPECT_DEATH(pagerd_main(), re("Starting task with id 2\n\rINITTASK: Initiating ipc.\n\r") +
					    "twin: thread 0 waits for a message");
}

TEST_F(pager_test, kernel_calls_in_order)
{
	board();
	ASSERT_EQ(initialise(), 0);

	// The allocator cuts from the top: its spare page, the zero page, the
	// utcb page, the heap's 3 pages, then the kernel's 256.
	const u32 top = 0x8000000, utcb_page = top - 3 * PAGE, heap = top - 6 * PAGE;
	const u32 grant_pfn = (heap - 256 * PAGE) >> 12;
	std::vector<std::pair<q7_op, std::vector<u32>>> want = {
		{OP_KREAD, {KDATA_PAGE_MAP}},	   {OP_KREAD, {KDATA_BOOTDESC_SIZE}},
		{OP_KREAD, {KDATA_BOOTDESC}},	   {OP_MAP, {utcb_page, UTCB_ADDRESS, 1, MAP_USR_RW, 0}},
		{OP_KMEM_GRANT, {grant_pfn, 256}},
	};
	for (u32 tid = 1; tid <= 2; tid++) {
		want.push_back({OP_THREAD_CONTROL, {THREAD_CREATE, tid, tid}});
		want.push_back({OP_EXCHANGE_REGISTERS, {TASK_IMAGE_BASE, TASK_START_SP, 0, tid}});
		want.push_back({OP_THREAD_CONTROL, {THREAD_RUN, tid, tid}});
	}
	EXPECT_EQ(kernel_calls(), want);

	// The first mapping of all is the page array; the heap is mapped before
	// the grant.
	auto maps = sim::calls_named(OP_MAP);
	ASSERT_FALSE(maps.empty());
	EXPECT_EQ(maps[0].args, (std::vector<u32>{0x228000, PAGER_WINDOW + 0x228000, 224, MAP_USR_RW, 0}));
	size_t heap_map = 0, grant = 0;
	for (size_t i = 0; i < sim::calls().size(); i++) {
		auto &c = sim::calls()[i];
		if (c.op == OP_MAP && c.args[0] == heap && c.args[2] == 3)
			heap_map = i;
		if (c.op == OP_KMEM_GRANT)
			grant = i;
	}
	EXPECT_NE(heap_map, 0u);
	EXPECT_LT(heap_map, grant);

	for (int tid = 1; tid <= 2; tid++) {
		const sim::thread_state *t = sim::thread(tid);
		ASSERT_NE(t, nullptr);
		EXPECT_TRUE(t->running);
		EXPECT_EQ(t->pc, TASK_IMAGE_BASE);
		EXPECT_EQ(t->sp, TASK_START_SP);
		EXPECT_EQ(t->pager, 0);
	}
}

TEST_F(pager_test, page_array_sits_above_the_used_frames_and_marks_them)
{
	board();
	ASSERT_EQ(initialise(), 0);

	EXPECT_EQ((u32)(uintptr_t)page_array, PAGER_WINDOW + 0x228000);
	EXPECT_EQ(membank[0].page_array, page_array);
	EXPECT_EQ(membank[0].start, 0u);
	EXPECT_EQ(membank[0].end, 0x8000000u);
	EXPECT_EQ(membank[0].free, 0x228000u + 224 * PAGE);
	for (u32 f = 0; f < 0x310; f++)
		EXPECT_EQ(frame_used(&::initdata.page_map, f), f < 0x308) << "frame " << f;

	// Frames in use at start keep their zero records; free ones read -1.
	// Every record starts out of any page cache.
	for (u32 f : {0u, 0x227u, 0x228u, 0x307u})
		EXPECT_EQ(page_array[f].count, 0) << f;
	for (u32 f : {0x308u, 0x4000u, 0x7000u})
		EXPECT_EQ(page_array[f].count, -1) << f;
	for (u32 f : {0u, 0x308u, 0x7fffu})
		EXPECT_EQ(page_array[f].list.next, &page_array[f].list) << f;
}

TEST_F(pager_test, page_array_takes_the_last_page_it_partly_fills)
{
	// 28-byte records: 1024 of them fill 7 pages exactly.
	struct {
		u32 frames, array_pages;
	} cases[] = {{32768, 224}, {1024, 7}, {1025, 8}, {1000, 7}};
	for (auto c : cases) {
		sim::reset();
		board(BOARD_IMAGES, c.frames);
		ASSERT_EQ(initialise(), 0) << c.frames;
		EXPECT_EQ(membank[0].free, 0x228000u + c.array_pages * PAGE) << c.frames;
	}
}

TEST_F(pager_test, every_record_starts_empty_and_free_ones_read_minus_one)
{
	// Runs of whole free words go apart from the words with a frame in use:
	// the board itself, free words between used ones, and boards whose last
	// map word is cut short.
	struct {
		u32 frames, hole_from, hole_to;
	} cases[] = {
		{32768, 0, 0}, {32768, 0x40, 0x200}, {32768, 0x41, 0x1ff}, {1000, 0, 0}, {32767, 0x60, 0x80}};
	for (auto c : cases) {
		sim::reset();
		board(BOARD_IMAGES, c.frames);
		page_bitmap m = page_map(BOARD_USED, c.frames);
		for (u32 f = c.hole_from; f < c.hole_to; f++)
			m.map[f / 32] &= ~(1u << (f % 32));
		sim::set_page_map(m);
		// The array as init_physmem leaves it, before the zero page and
		// the rest of start-up take frames.
		ASSERT_EQ(request_initdata(&::initdata), 0) << c.frames;
		ASSERT_EQ(init_physmem(&::initdata, membank), 0) << c.frames;
		u32 wrong = 0;
		for (u32 f = 0; f < c.frames; f++) {
			const page &r = page_array[f];
			int count = frame_used(&::initdata.page_map, f) ? 0 : -1;
			if (r.count != count || r.list.next != &r.list || r.list.prev != &r.list)
				wrong++;
		}
		EXPECT_EQ(wrong, 0u) << c.frames << " frames, hole " << c.hole_from;
	}
}

TEST_F(pager_test, page_map_lists_each_run_of_used_frames)
{
	page_bitmap m = page_map(100, BOARD_FRAMES);
	for (u32 f = 512; f < 528; f++)
		m.map[f / 32] |= 1u << (f % 32);
	m.map[1023] |= 1u << 31; // the last frame of the map
	print_page_map(&m);
	EXPECT_EQ(sim::console(), wire("Pages start at address 0x0\n"
				       "Pages end at address 0x8000000\n"
				       "The used page areas are:\n"
				       "Used: 0x0 - 0x64000\n"
				       "Used: 0x200000 - 0x210000\n"
				       "Used: 0x7fff000 - 0x8000000\n"
				       "Total of 117 pages. 468 Kbytes.\n"));
}

TEST_F(pager_test, tasks_are_recorded_in_image_order)
{
	// 11521 bytes take 3 pages, 8192 bytes exactly 2.
	std::vector<image> images = {
		{0x208000, 0x213260}, {0x218000, 0x218000 + 11521}, {0x220000, 0x222000}};
	boot(images);

	EXPECT_EQ(find_task(7), nullptr);
	for (int tid = 1; tid <= 2; tid++) {
		tcb *t = find_task(tid);
		ASSERT_NE(t, nullptr);
		EXPECT_EQ(t->tid, tid);
		EXPECT_EQ(t->spid, tid);
		EXPECT_EQ(t->swap_file->pager, &swap_pager);

		vm_file *f = &::initdata.memfile[tid];
		EXPECT_EQ(f->inode.i_addr, images[tid].start);
		EXPECT_EQ(f->length, images[tid].end - images[tid].start);
		EXPECT_EQ(f->pager, &default_file_pager);

		// Newest first; the swap file holds every anonymous page.
		std::vector<task_region> want = task_regions(tid == 1 ? 3 : 2);
		std::reverse(want.begin(), want.end());
		u32 swap_pages = 0;
		for (const task_region &r : want)
			swap_pages += r.anon ? r.pages : 0;
		EXPECT_EQ(t->swap_file->length, swap_pages * PAGE);
		size_t i = 0;
		for (vm_area &v : list_entries(&t->vm_area_list, &vm_area::list)) {
			ASSERT_LT(i, want.size());
			EXPECT_EQ(v.pfn_start, want[i].start >> PAGE_SHIFT) << i;
			EXPECT_EQ(v.pfn_end, want[i].end() >> PAGE_SHIFT) << i;
			EXPECT_EQ(v.flags, want[i].flags) << i;
			EXPECT_EQ(v.f_offset, want[i].offset) << i;
			EXPECT_EQ(v.owner, want[i].anon ? t->swap_file : f) << i;
			EXPECT_TRUE(list_empty(&v.shadow_list));
			i++;
		}
		EXPECT_EQ(i, want.size());
	}
	// The pager's own image has no object of its own.
	EXPECT_EQ(::initdata.memfile[0].pager, nullptr);
	EXPECT_EQ(::initdata.memfile[0].length, 0u);
}

TEST_F(pager_test, pager_image_alone_starts_no_task_and_still_loops)
{
	board({BOARD_IMAGES[0]});
	ASSERT_EQ(initialise(), 0);
	EXPECT_EQ(console_lines(), MAP_AND_MEMORY_LINES);
	EXPECT_TRUE(sim::calls_named(OP_THREAD_CONTROL).empty());
	EXPECT_EQ(sim::calls_named(OP_KMEM_GRANT).size(), 1u);

	sim::post(1, IPC_TAG_SYNC, nullptr);
	handle_faults();
	EXPECT_NE(sim::console().find(
			  wire("INITTASK: Initiating ipc.\nINITTASK: Synced with waiting thread.\n")),
		  std::string::npos);
}

TEST_F(pager_test, descriptor_of_exactly_128_bytes_is_taken)
{
	std::vector<image> five = BOARD_IMAGES;
	five.push_back({0x224000, 0x225000});
	five.push_back({0x226000, 0x227000});
	ASSERT_EQ(bootdesc_bytes(five).size(), 128u);
	boot(five);
	EXPECT_EQ(sim::thread_count(), 4);
}

// Start-up that ends on the FATAL line: nothing after it, no memory set up.
struct fatal_case {
	const char *name;
	std::function<void()> setup;
	const char *message;
	int result;
};

TEST_F(pager_test, start_up_refuses_bad_boot_data)
{
	auto with_images = [](std::vector<image> images) {
		return [images] {
			page_bitmap m = page_map(BOARD_USED, BOARD_FRAMES);
			sim::set_page_map(m);
			auto bd = bootdesc_bytes(images);
			sim::set_bootdesc(bd.data(), (int)bd.size());
		};
	};
	auto with_total = [](s32 total, int size) {
		return [total, size] {
			sim::set_page_map(page_map(BOARD_USED, BOARD_FRAMES));
			auto bd = bootdesc_bytes(BOARD_IMAGES);
			memcpy(&bd[4], &total, 4);
			sim::set_bootdesc(bd.data(), (int)bd.size());
			sim::set_bootdesc_size(size);
		};
	};
	auto board_then = [](std::function<void()> more) {
		return [more] {
			sim::set_page_map(page_map(BOARD_USED, BOARD_FRAMES));
			auto bd = bootdesc_bytes(BOARD_IMAGES);
			sim::set_bootdesc(bd.data(), (int)bd.size());
			more();
		};
	};
	image pager = BOARD_IMAGES[0], one = BOARD_IMAGES[1];

	fatal_case cases[] = {
		{"page map unreadable", board_then([] { sim::fail_kread(KDATA_PAGE_MAP, -5); }),
		 "Q7_kdata_read() call failed. Could not completeKDATA_PAGE_MAP request.\n", -5},
		{"size unreadable", board_then([] { sim::fail_kread(KDATA_BOOTDESC_SIZE, -7); }),
		 "Q7_kdata_read() call failed. Could not completeKDATA_BOOTDESC_SIZE request.\n", -7},
		{"129 bytes", board_then([] { sim::set_bootdesc_size(129); }),
		 "Insufficient preallocated memory for bootdesc. Size too big.\n", -22},
		{"descriptor unreadable", board_then([] { sim::fail_kread(KDATA_BOOTDESC, -9); }),
		 "Q7_kdata_read() call failed. Could not completeKDATA_BOOTDESC request.\n", -9},
		{"no image", with_total(0, 80), "Boot descriptor of 80 bytes cannot hold 0 images.\n", -22},
		{"negative count", with_total(-1, 80), "Boot descriptor of 80 bytes cannot hold -1 images.\n",
		 -22},
		{"more images than bytes", with_total(3, 56),
		 "Boot descriptor of 56 bytes cannot hold 3 images.\n", -22},
		{"huge count", with_total(0x7fffffff, 80),
		 "Boot descriptor of 80 bytes cannot hold 2147483647 images.\n", -22},
		{"head alone", with_total(1, 8), "Boot descriptor of 8 bytes cannot hold 1 images.\n", -22},
		{"image in free frames", with_images({pager, one, {0x300000, 0x302000}}),
		 "Boot image 2 at 0x300000 - 0x302000 lies in frames the page map marks free.\n", -22},
		{"image ends below its start", with_images({pager, one, {0x220000, 0x21f000}}),
		 "Boot image 2 at 0x220000 - 0x21f000 is not a page-aligned range of memory.\n", -22},
		{"image past memory", with_images({pager, one, {0x220000, 0x8001000}}),
		 "Boot image 2 at 0x220000 - 0x8001000 is not a page-aligned range of memory.\n", -22},
		{"image not page-aligned", with_images({pager, {0x218010, 0x21b26c}}),
		 "Boot image 1 at 0x218010 - 0x21b26c is not a page-aligned range of memory.\n", -22},
		{"image in frame 0", with_images({pager, {0x0, 0x800}}),
		 "Boot image 1 at 0x0 - 0x800 is not a page-aligned range of memory.\n", -22},
		{"page map past its bits",
		 [] {
			 sim::set_page_map(page_map(BOARD_USED, BOARD_FRAMES + 1));
			 auto bd = bootdesc_bytes(BOARD_IMAGES);
			 sim::set_bootdesc(bd.data(), (int)bd.size());
		 },
		 "Page map ends at frame 32769, past the 32768 frames it describes.\n", -22},
	};
	for (auto &c : cases) {
		sim::reset();
		c.setup();
		EXPECT_EQ(initialise(), c.result) << c.name;
		std::string con = sim::console();
		std::string tail = wire(std::string(c.message) + FATAL);
		ASSERT_GE(con.size(), tail.size()) << c.name;
		EXPECT_EQ(con.substr(con.size() - tail.size()), tail) << c.name;
		EXPECT_EQ(con.find("INITTASK"), std::string::npos) << c.name;
		EXPECT_TRUE(sim::calls_named(OP_MAP).empty()) << c.name;
	}
}

// A size below the 8-byte head is refused before the descriptor is read: the
// kernel copies as many bytes as the size says, and a negative size passes
// the test against the buffer's 128. The twin's descriptor here is longer
// than the buffer, so a read would run over what lies behind it.
TEST_F(pager_test, size_below_the_head_is_refused_before_the_read)
{
	for (int size : {7, 4, 0, -1, INT32_MIN + 5, INT32_MIN}) {
		sim::reset();
		sim::set_page_map(page_map(BOARD_USED, BOARD_FRAMES));
		std::vector<u8> long_desc(BOOTDESC_BUFFER_SIZE + 64, 0xee);
		sim::set_bootdesc(long_desc.data(), (int)long_desc.size());
		sim::set_bootdesc_size(size);
		EXPECT_EQ(initialise(), -22) << size;
		std::string con = sim::console();
		std::string tail = wire("Boot descriptor of " + std::to_string(size) +
					" bytes is shorter than its 8-byte head.\n" + FATAL);
		ASSERT_GE(con.size(), tail.size()) << size;
		EXPECT_EQ(con.substr(con.size() - tail.size()), tail) << size;
		for (auto &c : sim::calls_named(OP_KREAD))
			EXPECT_NE(c.args[0], (u32)KDATA_BOOTDESC) << size;
		EXPECT_TRUE(sim::calls_named(OP_MAP).empty()) << size;
	}
}

TEST_F(pager_test, failed_page_map_read_shows_nothing_else)
{
	board();
	sim::fail_kread(KDATA_PAGE_MAP, -1);
	EXPECT_NE(pagerd_main(), 0);
	EXPECT_EQ(
		sim::console(),
		wire(std::string("Q7_kdata_read() call failed. Could not completeKDATA_PAGE_MAP request.\n") +
		     FATAL));
	EXPECT_TRUE(sim::calls_named(OP_IPC).empty());
	EXPECT_EQ(sim::calls().size(), 1u);
}

// Memory too small for start-up's own pages, whatever runs out first: one
// line, the FATAL line, no grant of frame 0, no task.
TEST_F(pager_test, start_up_ends_when_memory_runs_out)
{
	const char *physmem = "INITTASK: Initialised physmem.\n";
	const char *allocator = "INITTASK: No memory for the page allocator's records.\n";
	const char *kmalloc = "INITTASK: No memory for the kmalloc heap.\n";
	const char *zero = "INITTASK: Initialised zero page.\n", *utcb = "INITTASK: Initialised own utcb.\n";
	struct {
		const char *name;
		u32 frames, used;
		const char *last_done, *message;
	} cases[] = {
		{"every frame used", BOARD_FRAMES, BOARD_FRAMES, "Total of 32768 pages. 131072 Kbytes.\n",
		 "INITTASK: No memory for the page array.\n"},
		{"no room for the page array", BOARD_FRAMES, BOARD_FRAMES - 100,
		 "Total of 32668 pages. 130672 Kbytes.\n", "INITTASK: No memory for the page array.\n"},
		{"range 0", frames_with_range(0), BOARD_USED, physmem, allocator},
		{"range 3", frames_with_range(3), BOARD_USED, physmem, allocator},
		{"range 4", frames_with_range(4), BOARD_USED, "INITTASK: Initialised page allocator.\n",
		 "INITTASK: No memory for the zero page.\n"},
		{"range 5", frames_with_range(5), BOARD_USED, zero, "INITTASK: No memory for own utcb.\n"},
		{"range 6", frames_with_range(6), BOARD_USED, utcb, kmalloc},
		{"range 8", frames_with_range(8), BOARD_USED, utcb, kmalloc},
		{"range 1 short of the grant", frames_with_range(range_leaving(0) - 1), BOARD_USED,
		 "INITTASK: Initialised kmalloc.\n", "INITTASK: No memory for the kernel's 256 pages.\n"},
	};
	for (auto &c : cases) {
		sim::reset();
		board(BOARD_IMAGES, c.frames, c.used);
		EXPECT_EQ(initialise(), -12) << c.name;
		std::string tail = wire(std::string(c.last_done) + c.message + FATAL);
		std::string con = sim::console();
		ASSERT_GE(con.size(), tail.size()) << c.name;
		EXPECT_EQ(con.substr(con.size() - tail.size()), tail) << c.name;
		EXPECT_TRUE(sim::calls_named(OP_KMEM_GRANT).empty()) << c.name;
		EXPECT_TRUE(sim::calls_named(OP_THREAD_CONTROL).empty()) << c.name;
	}

	// One page more and start-up completes.
	sim::reset();
	board(BOARD_IMAGES, frames_leaving(0));
	EXPECT_EQ(initialise(), 0) << sim::console();
	EXPECT_EQ(alloc_page(1), nullptr);
}

TEST_F(pager_test, start_up_ends_when_the_heap_runs_out)
{
	struct {
		bool files_first;
		const char *message;
	} cases[] = {{false, "INITTASK: No memory for the boot files.\n"},
		     {true, "INITTASK: No memory for task 1.\n"}};
	for (auto &c : cases) {
		sim::reset();
		board();
		ASSERT_EQ(request_initdata(&::initdata), 0);
		ASSERT_EQ(init_mm(&::initdata), 0);
		if (c.files_first) {
			ASSERT_EQ(init_boot_files(&::initdata), 0);
		}
		fill_heap();
		exhaust_pages();
		mark();
		int r = c.files_first ? init_pm(&::initdata) : init_boot_files(&::initdata);
		EXPECT_EQ(r, -12);
		EXPECT_EQ(since_boot(), wire(std::string(c.message) + FATAL));
		EXPECT_TRUE(sim::calls_named(OP_THREAD_CONTROL).empty());
	}
}

// Maps the kernel never makes: a bank that does not begin at frame 0, and no
// frame in use, not even the kernel's frame 0. Memory too small is not here:
// that ends on the FATAL line (above).
TEST_F(pager_test, broken_page_maps_end_in_bug)
{
	const std::string bug = bug_in("src/memory.cc", "init_physmem");
	sim::reset();
	board();
	page_bitmap m = page_map(BOARD_USED, BOARD_FRAMES);
	m.pfn_start = 1;
	sim::set_page_map(m);
	EXPECT_DEATH(initialise(), bug) << "bank not from frame 0";

	// No frame in use at all: the array would land on frame 0, which the
	// kernel never maps. Only the pager's image, so no task image is refused first.
	sim::reset();
	sim::set_page_map(page_map(0, BOARD_FRAMES));
	auto bd = bootdesc_bytes({BOARD_IMAGES[0]});
	sim::set_bootdesc(bd.data(), (int)bd.size());
	EXPECT_DEATH(initialise(), bug) << "no frame used";
}

TEST_F(pager_test, task_start_failures_end_in_bug)
{
	const std::string bug = bug_in("src/task.cc", "start_init_tasks");
	struct {
		q7_op op;
		int nth;
		const char *message;
	} cases[] = {
		{OP_THREAD_CONTROL, 0, "q7_thread_control failed with -3.\n"},
		{OP_EXCHANGE_REGISTERS, 0, "q7_exchange_registers failed with -3.\n"},
		{OP_THREAD_CONTROL, 1, "q7_thread_control failed with -3\n"},
	};
	for (auto &c : cases) {
		sim::reset();
		board();
		sim::fail_call(c.op, c.nth, -3);
		EXPECT_DEATH(initialise(), re(wire(c.message)) + bug) << sim::op_name(c.op) << c.nth;
	}
}

TEST_F(pager_test, region_refused_at_start_ends_in_bug)
{
	// A utcb on top of the image: the message-page mapping overlaps.
	board();
	*(u32 *)(uintptr_t)UTCB_REF_ADDRESS = TASK_IMAGE_BASE;
	EXPECT_DEATH(initialise(), re(wire("find_unmapped_area: VMAs overlap.\n"
					   "do_mmap: Mapping stack failed with -22.\n")) +
					   bug_in("src/task.cc", "start_init_tasks"));
}

TEST_F(pager_test, no_region_record_at_start_ends_in_bug)
{
	board();
	ASSERT_EQ(request_initdata(&::initdata), 0);
	ASSERT_EQ(init_mm(&::initdata), 0);
	ASSERT_EQ(init_boot_files(&::initdata), 0);
	ASSERT_EQ(create_init_tcbs(&::initdata), 0);
	fill_heap();
	exhaust_pages();
	EXPECT_DEATH(start_init_tasks(&::initdata),
		     re(wire("do_mmap: failed with -12.\n")) + bug_in("src/task.cc", "start_init_tasks"));
}

} // namespace
