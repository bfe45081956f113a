// The pager on the twin: a board's page map, a boot descriptor and the
// images' bytes in physical memory, then the pager's real start-up and loop.
#pragma once

#include <arch/mm.h>
#include <kdata.h>
#include <memory.h>
#include <task.h>

#include <kmalloc/kmalloc.h>
#include <mm/alloc_page.h>

#include <gtest/gtest.h>
#include <sim/sim.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

int pagerd_main(void);

namespace pagerd_test {

constexpr u32 PAGE = PAGE_SIZE;
constexpr u32 BOARD_FRAMES = 32768;
constexpr u32 BOARD_USED = 0x228; // frames 0 to 0x227: kernel and the three images

struct image {
	u32 start, end;
};

// The three images as the board's kernel loads them.
const std::vector<image> BOARD_IMAGES = {{0x208000, 0x213260}, {0x218000, 0x21b26c}, {0x220000, 0x222f64}};

using sim::wire;

// The console's lines, without their line ends.
inline std::vector<std::string> console_lines()
{
	std::vector<std::string> lines;
	std::string c = sim::console();
	for (size_t at = 0; at < c.size();) {
		size_t nl = c.find("\n\r", at);
		if (nl == std::string::npos) {
			lines.push_back(c.substr(at));
			break;
		}
		lines.push_back(c.substr(at, nl - at));
		at = nl + 2;
	}
	return lines;
}

inline page_bitmap page_map(u32 used_frames, u32 total_frames)
{
	page_bitmap m{};
	m.pfn_start = 0;
	m.pfn_end = total_frames;
	for (u32 f = 0; f < used_frames; f++)
		m.map[f / 32] |= 1u << (f % 32);
	return m;
}

inline std::vector<u8> bootdesc_bytes(const std::vector<image> &images)
{
	std::vector<u8> b(8 + 24 * images.size());
	s32 size = (s32)b.size(), total = (s32)images.size();
	memcpy(&b[0], &size, 4);
	memcpy(&b[4], &total, 4);
	for (size_t i = 0; i < images.size(); i++) {
		snprintf((char *)&b[8 + 24 * i], 16, "image%zu", i);
		memcpy(&b[8 + 24 * i + 16], &images[i].start, 4);
		memcpy(&b[8 + 24 * i + 20], &images[i].end, 4);
	}
	return b;
}

// The byte at offset o of boot image i.
inline u8 image_byte(int i, u32 o)
{
	return (u8)(o * 13 + i * 31 + 7 + (o >> 8));
}

// Garbage the kernel might leave after an image, inside its last page.
constexpr u8 AFTER_IMAGE = 0xee;

inline void load_images(const std::vector<image> &images)
{
	for (size_t i = 1; i < images.size(); i++) {
		for (u32 o = 0; o < images[i].end - images[i].start; o++)
			*sim::phys(images[i].start + o) = image_byte(i, o);
		for (u32 a = images[i].end; a & (PAGE - 1); a++)
			*sim::phys(a) = AFTER_IMAGE;
	}
}

// Total frames of a board whose page allocator gets `range` pages once the
// page array has been placed above frames 0 to BOARD_USED - 1.
inline u32 frames_with_range(u32 range)
{
	for (u32 total = BOARD_USED + 1;; total++) {
		u32 array = (total * sizeof(page) + PAGE - 1) / PAGE;
		if (total - BOARD_USED - array == range)
			return total;
	}
}

// A region every task starts with (TASK_REGIONS), as the pager records it
// for a task whose image spans image_pages: an image-backed one by its boot
// image from object page 0, each anonymous one by the next pages of the
// task's swap file, from swap page `offset`; `flags` are its region flags.
struct task_region {
	u32 start, pages;
	bool anon;
	u32 offset;
	u32 flags;
	u32 end() const { return start + pages * PAGE_SIZE; }
};

// The task's start-up regions, in the order the pager records them.
inline std::vector<task_region> task_regions(u32 image_pages)
{
	std::vector<task_region> out;
	u32 swap = 0;
	auto add = [&](u32 start, u32 pages, u32 access, int backing) {
		bool image = backing == BACKED_BY_IMAGE;
		u32 flags = (access & REGION_READ ? VM_READ : 0) | (access & REGION_WRITE ? VM_WRITE : 0) |
			    (access & REGION_EXEC ? VM_EXEC : 0) | (image ? 0 : VMA_ANON);
		out.push_back({start, image ? image_pages : pages, !image, image ? 0 : swap, flags});
		swap += image ? 0 : pages;
	};
#define REGION(kind, start, pages, access, backing) add(start, pages, access, backing);
	TASK_REGIONS(REGION)
#undef REGION
	return out;
}

// How many regions the pager records for every task it starts.
#define ONE_REGION(...) +1
constexpr int START_REGIONS = 0 TASK_REGIONS(ONE_REGION);
#undef ONE_REGION

// Room for the regions a test adds: FREE_PAGES from FREE_ADDRESS, which no
// start-up region takes for a task whose image spans at most
// TEST_IMAGE_PAGES (the largest boot image a test loads is 768 pages). It
// lies half way between the image's base and the next region up, on a
// megabyte.
constexpr u32 TEST_IMAGE_PAGES = 4096, FREE_PAGES = 16;

constexpr u32 next_region_above(u32 address)
{
	u32 next = 0xffffffff;
#define ABOVE(kind, start, ...) \
	if ((start) > address && (start) < next) \
		next = (start);
	TASK_REGIONS(ABOVE)
#undef ABOVE
	return next;
}

constexpr u32 FREE_ADDRESS =
	(TASK_IMAGE_BASE + (next_region_above(TASK_IMAGE_BASE) - TASK_IMAGE_BASE) / 2) & ~0xfffff;

constexpr bool free_of_start_up_regions(u32 address, u32 pages)
{
	bool clear = true;
#define CLEAR(kind, start, pages_, ...) \
	{ \
		u32 n = (pages_) ? (pages_) : TEST_IMAGE_PAGES; \
		clear = clear && \
			(address + pages * PAGE_SIZE <= (start) || (start) + n * PAGE_SIZE <= address); \
	}
	TASK_REGIONS(CLEAR)
#undef CLEAR
	return clear;
}
static_assert(free_of_start_up_regions(FREE_ADDRESS, FREE_PAGES),
	      "FREE_ADDRESS lies in a region every task starts with");

// Pages start-up takes from an allocator range of `range` pages: those the
// allocator keeps for itself (its start-up caches, its index, its spare),
// then the zero page, the utcb page, the heap's first 3 pages and the
// kernel's 256.
inline u32 start_up_pages(u32 range)
{
	return page_allocator_own_pages(range) + 1 + 1 + 3 + 256;
}

// The allocator range that leaves `spare` pages free once start-up is done.
inline u32 range_leaving(u32 spare)
{
	u32 range = spare;
	while (range < start_up_pages(range) + spare)
		range++;
	return range;
}

// A board that leaves `spare` pages free once start-up is done.
inline u32 frames_leaving(u32 spare)
{
	return frames_with_range(range_leaving(spare));
}

// Takes every page the allocator still has.
inline void exhaust_pages()
{
	while (alloc_page(1))
		;
}

struct pager_test : ::testing::Test {
	void SetUp() override
	{
		sim::reset();
		sim::set_pager_turn(handle_faults);
	}

	void board(const std::vector<image> &images = BOARD_IMAGES, u32 frames = BOARD_FRAMES,
		   u32 used = BOARD_USED)
	{
		page_bitmap m = page_map(used, frames);
		sim::set_page_map(m);
		std::vector<u8> bd = bootdesc_bytes(images);
		sim::set_bootdesc(bd.data(), (int)bd.size());
		load_images(images);
	}

	// The board booted through the pager's start-up, console cleared of it.
	size_t start_up_mark = 0;
	void boot(const std::vector<image> &images = BOARD_IMAGES, u32 frames = BOARD_FRAMES)
	{
		board(images, frames);
		ASSERT_EQ(initialise(), 0) << sim::console();
		start_up_mark = sim::console().size();
	}

	// What the console showed since boot().
	std::string since_boot() { return sim::console().substr(start_up_mark); }
	void mark() { start_up_mark = sim::console().size(); }
};

inline page *record_of(u32 paddr)
{
	return &page_array[paddr >> 12];
}

inline u32 frame(u32 pte)
{
	return pte & 0xfffff000u;
}

inline u32 ap(u32 pte)
{
	return pte & 0xff0u;
}

inline int list_length(list_head *head)
{
	int n = 0;
	for (list_head *l = head->next; l != head; l = l->next)
		n++;
	return n;
}

// Fills every free byte of the kmalloc heap, so the next request needs pages.
inline void fill_heap()
{
	for (;;) {
		km_area *largest = nullptr;
		for (list_head *l = km_area_start.next; l != &km_area_start; l = l->next) {
			km_area *a = list_entry(l, &km_area::list);
			if (!a->used && (!largest || a->size > largest->size))
				largest = a;
		}
		if (!largest)
			return;
		ASSERT_NE(kmalloc((int)largest->size), nullptr);
	}
}

// The pager's line for a fault it refuses or cannot serve: `what` (such as
// "Illegal access"), the task and the address.
inline std::string refusal_line(const char *what, int tid, u32 address)
{
	char b[96];
	snprintf(b, sizeof b, "%s, tid: %d, address: %x\n", what, tid, address);
	return b;
}

// The pager's line for a task it stopped, as it must read now.
inline std::string stop_line(int tid, int given)
{
	return "INITTASK: Task " + std::to_string(tid) + " stopped, " + std::to_string(given) +
	       " pages given back, " + std::to_string(free_page_count()) + " free.\n";
}

// What the twin's kernel saw when the pager asked it to stop a task: the
// task's space, still standing, and the free pages before any came back.
struct stop_seen {
	int tid = -1;
	std::map<u32, u32> ptes;
	int free_pages = 0;

	void watch()
	{
		sim::set_stop_hook([this](int t) {
			tid = t;
			ptes = sim::ptes(t);
			free_pages = free_page_count();
		});
	}
	// The line for that stop: what came back since.
	std::string line() const { return stop_line(tid, free_page_count() - free_pages); }
};

// s as a POSIX extended regular expression matching s itself.
inline std::string re(const std::string &s)
{
	std::string out;
	for (char c : s) {
		if (strchr(".[]()*+?{}|^$\\", c))
			out += '\\';
		out += c;
	}
	return out;
}

// "BUG in file: <file> function: <func>": the report a death test expects.
inline std::string bug_in(const char *file, const char *func)
{
	return std::string("BUG in file: ") + file + " function: " + func + " line: ";
}

} // namespace pagerd_test
