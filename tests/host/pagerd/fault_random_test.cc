// Seeded random runs of the pager's fault service on the twin: boards with
// random boot images, the real start-up, extra regions of every kind mapped
// with the pager's own do_mmap, then random reads, writes and fetches in and
// around them. A model says, fault by fault, what each task must see and
// what the pager must have recorded; the whole model is compared after every
// fault. Some seeds give the allocator only a few frames, so that faults run
// out of memory. Tasks are stopped at random points too, by a refused fault
// or by the pager's stop alone; a stop must give back to the page allocator
// and the heap everything the task alone held, to the page, while the
// frames other tasks hold stay theirs: the free count after it is the count
// before the task's first fault, less what the others took meanwhile. Once
// every task of a board is stopped, the allocator holds no more pages for
// its records than start-up left it. When memory runs out, a task within
// its share (the frames the running tasks hold and those free, less one,
// over the tasks running) is served at the expense of the largest holder
// over its share, and is refused only when no task is over its share: the
// model counts every task's frames and predicts each such stop. A third run
// runs boards out of memory by patterns in which nobody need be over a
// share when it happens (tasks in turn, one parked at a share, all near
// theirs, stops that scatter the free frames) while the pager's heap grows
// on the tasks' behalf: whoever is refused holds at least its share.
//
// Longer runs: Q7_FUZZ_COUNT=N sets the faults per seed, Q7_FUZZ_SEED=N runs
// one seed; a failure names its seed, e.g.
//   Q7_FUZZ_SEED=7 Q7_FUZZ_COUNT=200000 ./pagerd_random_test --gtest_filter='*faults*'
#include "libmem/validate.h"
#include "pagerd/fixture.h"
#include "runs.h"

#include <q7/lib/call_checks.h>
#include <q7lib/arch/message.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

using namespace pagerd_test;

namespace {

constexpr u32 AP_RO = 0xaa0, AP_RW = 0xff0;
constexpr u32 SHARED_RW = VM_READ | VM_WRITE, PRIVATE_RW = VM_READ | VM_WRITE | VMA_PRIVATE;
constexpr u32 ANON_RW = VM_READ | VM_WRITE | VMA_ANON;

// The lowest and past the highest page of a task's space that the kernel
// leaves to the pager: its own ranges lie below and from the kip page up.
constexpr u32 FIRST_TASK_PAGE = KERNEL_RAM_END >> PAGE_SHIFT;
constexpr u32 TASK_PAGES_END = KIP_ADDRESS >> PAGE_SHIFT;
static_assert(call_checks::va_range_is_user(FIRST_TASK_PAGE << PAGE_SHIFT, 1) &&
	      !call_checks::va_range_is_user((FIRST_TASK_PAGE - 1) << PAGE_SHIFT, 1));
static_assert(call_checks::va_range_is_user((TASK_PAGES_END - 1) << PAGE_SHIFT, 1) &&
	      !call_checks::va_range_is_user(TASK_PAGES_END << PAGE_SHIFT, 1));

enum kind { READ, WRITE, FETCH };
const char *const KIND_NAME[] = {"read", "write", "fetch"};

u32 pages_of(u32 bytes)
{
	return (bytes + PAGE - 1) / PAGE;
}

struct region_model {
	u32 pfn_start, pfn_end, flags;
	int file;     // the boot image behind it; 0 for an anonymous region
	u32 f_offset; // object page (file) or swap page (anonymous) of pfn_start
};

struct page_model {
	bool rw = false;
	bool zero = false;   // the task sees the zero page
	bool copied = false; // a private copy
	std::vector<u8> bytes;
};

// The pages that are neither free nor a task's: the allocator's record
// caches and the heap's groups.
struct ledger {
	int free = 0;
	u32 records = 0, heap = 0;
};

struct task_model {
	int tid;
	tcb *rec;
	bool stopped = false;
	bool faulted = false;
	ledger before;	       // at its first fault
	u32 others_before = 0; // frames the other tasks held then
	u32 swap_pages = 0;
	std::set<u32> orphans; // its frames a private copy replaced: cached, mapped nowhere
	std::vector<region_model> regions;
	std::unordered_map<u32, page_model> pages;

	const region_model *region_at(u32 vp) const
	{
		for (auto &r : regions)
			if (r.pfn_start <= vp && vp < r.pfn_end)
				return &r;
		return nullptr;
	}
	page_model *page_at(u32 vp)
	{
		auto p = pages.find(vp);
		return p == pages.end() ? nullptr : &p->second;
	}
};

struct stats {
	long faults = 0, accesses = 0, illegal = 0, no_memory = 0, copies = 0, epochs = 0;
	long ignored = 0, stops = 0, given_back = 0, over_share = 0, boards_stopped = 0;
	long patterns = 0, refused_near_share = 0; // exhaustion patterns run; refusals in them
};

// What the stop of a task found while its space still stood, before the
// pager gave anything back.
struct stop_view {
	bool seen = false;
	int tid = 0;
	std::set<u32> frames; // the frames its space mapped, the zero page aside
	int zero_pages = 0;
	int free_pages = 0;
	std::string err; // what a check made at that point found
};

// What must not change when a fault is refused for want of memory.
struct snapshot {
	std::vector<validate::area_view> areas;
	std::map<u32, u32> heap;
	std::vector<u32> records; // every cached frame with its count, virt and offset
	std::vector<u32> shadows;
	std::map<u32, u32> ptes;
	int zero_count;
	bool operator==(const snapshot &) const = default;
};

std::string hex(u32 v)
{
	char b[16];
	snprintf(b, sizeof b, "0x%x", v);
	return b;
}

struct world {
	std::mt19937 rng;
	bool exhaust;
	stats &st;

	std::vector<image> layout;
	std::vector<std::vector<u8>> images; // each image's bytes, [0] unused
	std::vector<task_model> tasks;
	std::map<u32, u32> startup_blocks; // frames start-up holds for good
	double hostility = 0;		   // chance that an access meant to be illegal is kept
	int copies = 0;			   // frames left in a page cache by a private copy, of running tasks
	int start_up_free = 0;		   // frames free once start-up is done
	std::vector<stop_view> stops;	   // filled by the twin's stop hook, in order
	std::deque<std::string> trail;

	bool patterns; // every epoch starts with an exhaustion pattern
	bool pattern = false;
	world(u32 seed, bool exhaust, bool patterns, stats &st)
	    : rng(seed), exhaust(exhaust || patterns), st(st), patterns(patterns)
	{}

	u32 below(u32 n) { return n ? rng() % n : 0; }
	bool chance(u32 percent) { return below(100) < percent; }

	vm_file *file_of(int i) { return &::initdata.memfile[i]; }

	// ---- the board ----

	u32 image_length()
	{
		switch (below(20)) {
		case 0: return 0;
		case 1:
		case 2: return 1 + below(PAGE);
		case 3:
		case 4:
		case 5: return (1 + below(12)) * PAGE;
		default: return 1 + below(16 * PAGE);
		}
	}

	// Total frames of a board whose used frames leave `spare` pages free
	// once start-up is done.
	static u32 frames_for(u32 used, u32 spare)
	{
		for (u32 total = used + 1; total < PAGE_MAP_FRAMES; total++) {
			if (total >= used + pages_of(total * sizeof(page)) + range_leaving(spare))
				return total;
		}
		return PAGE_MAP_FRAMES;
	}

	std::string boot()
	{
		int ntasks = 1 + below(BOOTDESC_MAX_IMAGES - 1);
		layout = {{0x8000, 0x8000 + 0x4000 + below(0x8000)}};
		images.assign(1, {});
		u32 at = pages_of(layout[0].end) * PAGE + PAGE * below(3);
		for (int i = 1; i <= ntasks; i++) {
			u32 len = image_length();
			layout.push_back({at, at + len});
			std::vector<u8> bytes(len);
			for (auto &b : bytes)
				b = (u8)rng();
			images.push_back(bytes);
			at = pages_of(at + len) * PAGE + PAGE * below(3);
		}
		u32 used = at / PAGE + below(4);
		// An exhaustion pattern's board is larger, so that the allocator's
		// records take pages of their own before memory runs out.
		u32 frames = exhaust	  ? frames_for(used, pattern ? 100 + below(300) : below(41))
				  : chance(10) ? PAGE_MAP_FRAMES
					  : frames_for(used, 200 + below(2800));

		sim::reset();
		sim::set_pager_turn(handle_faults);
		sim::set_page_map(page_map(used, frames));
		std::vector<u8> bd = bootdesc_bytes(layout);
		sim::set_bootdesc(bd.data(), (int)bd.size());
		for (int i = 1; i <= ntasks; i++) {
			memcpy(sim::phys(layout[i].start), images[i].data(), images[i].size());
			// Whatever the kernel left after the image in its last page.
			for (u32 a = layout[i].end; a & PAGE_MASK; a++)
				*sim::phys(a) = (u8)(rng() | 1);
		}
		if (int r = initialise())
			return "start-up failed with " + std::to_string(r) + ":\n" + sim::console();

		startup_blocks = {{zero_page_address(), 1}};
		for (auto &c : sim::calls_named(OP_MAP))
			if (c.args[1] == UTCB_ADDRESS && c.args[4] == 0)
				startup_blocks[c.args[0]] = 1;
		for (auto &c : sim::calls_named(OP_KMEM_GRANT))
			startup_blocks[c.args[0] << PAGE_SHIFT] = c.args[1];
		if (startup_blocks.size() != 3)
			return "start-up did not take one zero page, one utcb page and one grant";

		start_up_free = free_page_count();
		poison_free_frames(512);
		tasks.clear();
		copies = 0;
		stops.clear();
		sim::set_stop_hook([this](int tid) { stop_seen(tid); });
		for (int k = 1; k <= ntasks; k++) {
			task_model t;
			t.tid = k;
			t.rec = find_task(k);
			if (!t.rec)
				return "no record for task " + std::to_string(k);
			u32 image_pages = pages_of(layout[k].end - layout[k].start);
			for (const task_region &r : task_regions(image_pages)) {
				t.regions.push_back({r.start >> PAGE_SHIFT, r.end() >> PAGE_SHIFT, r.flags,
						     r.anon ? 0 : k, r.offset});
				t.swap_pages += r.anon ? r.pages : 0;
			}
			tasks.push_back(t);
		}
		for (auto &t : tasks)
			if (std::string err = map_extra_regions(t); !err.empty())
				return err;
		filler.clear();
		grown.clear();
		if (exhaust && chance(30)) {
			fill_heap(); // so that a private copy's shadow record needs a frame too
			std::map<u32, u32> held = heap_records();
			for (km_area &a : list_entries(&km_area_start, &km_area::list))
				if (a.used && !held.count(a.vaddr))
					filler[a.vaddr] = a.size;
		}
		const u32 levels[] = {2, 10, 50, 200}; // per mille
		hostility = levels[below(4)] / 1000.0;
		at_start = ledger_now();
		return check_regions();
	}

	// Frames fresh from the allocator hold what was there before; the
	// allocator cuts from the top, so the top frames are the next ones out.
	void poison_free_frames(u32 count)
	{
		auto areas = validate::page_areas();
		for (auto a = areas.rbegin(); a != areas.rend() && count; ++a)
			for (u32 f = a->pfn + a->numpages; !a->used && f-- > a->pfn && count; count--)
				memset(sim::phys(f << PAGE_SHIFT), (u8)(rng() | 1), PAGE);
	}

	u32 file_flags()
	{
		static const u32 rare[] = {VM_READ, VM_READ | VM_EXEC, VM_READ | VMA_PRIVATE,	    VM_WRITE,
					   VM_EXEC, VM_NONE,	       VM_READ | VM_WRITE | VM_EXEC};
		u32 r = below(100);
		if (r < 35)
			return SHARED_RW;
		if (r < 70)
			return chance(50) ? PRIVATE_RW : PRIVATE_RW | VM_EXEC;
		return rare[below(std::size(rare))];
	}

	u32 anon_flags()
	{
		static const u32 rare[] = {VM_READ | VMA_ANON, VM_WRITE | VMA_ANON, VM_NONE | VMA_ANON,
					   VM_EXEC | VMA_ANON, ANON_RW | VM_EXEC};
		return chance(70) ? ANON_RW : rare[below(std::size(rare))];
	}

	// Shared, private, anonymous and restricted regions above 0x30000000,
	// some touching their neighbours, some continuing the previous file
	// range (which the pager merges), sometimes one at the first page a task
	// may use, just above the kernel's map of RAM, and one that ends at the
	// last, just below the kip page.
	std::string map_extra_regions(task_model &t)
	{
		std::vector<int> files;
		for (int i = 1; i < (int)layout.size(); i++)
			if (layout[i].end > layout[i].start)
				files.push_back(i);

		std::vector<region_model> extra;
		u32 cursor = 0x30000;
		int n = 2 + below(6);
		for (int j = 0; j < n; j++) {
			region_model r{};
			u32 pages;
			const region_model *prev = extra.empty() ? nullptr : &extra.back();
			u32 gap = chance(20) ? 0 : 1 + below(3);
			if (prev && prev->file && chance(25) &&
			    prev->f_offset + (prev->pfn_end - prev->pfn_start) <
				    pages_of(layout[prev->file].end - layout[prev->file].start)) {
				r = *prev;
				r.f_offset = prev->f_offset + (prev->pfn_end - prev->pfn_start);
				pages = 1 + below(pages_of(layout[r.file].end - layout[r.file].start) -
						  r.f_offset);
				gap = 0;
			} else if (!files.empty() && chance(65)) {
				r.file = files[below(files.size())];
				u32 fp = pages_of(layout[r.file].end - layout[r.file].start);
				r.f_offset = below(fp);
				pages = 1 + below(std::min(fp - r.f_offset, 12u));
				r.flags = file_flags();
			} else {
				pages = 1 + below(12);
				r.flags = anon_flags();
			}
			r.pfn_start = cursor + gap;
			r.pfn_end = r.pfn_start + pages;
			cursor = r.pfn_end;
			extra.push_back(r);
		}
		if (chance(10))
			extra.push_back({FIRST_TASK_PAGE, FIRST_TASK_PAGE + 1 + below(2), ANON_RW, 0, 0});
		if (chance(10)) {
			u32 pages = 1 + below(2);
			extra.push_back({TASK_PAGES_END - pages, TASK_PAGES_END, ANON_RW, 0, 0});
		}
		// Room for a pattern's task to take its share and more.
		if (pattern)
			extra.push_back({0x40000, 0x40000 + 400, ANON_RW, 0, 0});

		for (auto &r : extra) {
			u32 pages = r.pfn_end - r.pfn_start;
			if (!r.file) {
				r.f_offset = t.swap_pages;
				t.swap_pages += pages;
			}
			int err = do_mmap(r.file ? file_of(r.file) : nullptr, r.file ? r.f_offset : 0, t.rec,
					  r.pfn_start << PAGE_SHIFT, r.flags, pages);
			if (err)
				return "do_mmap of pages " + hex(r.pfn_start) + " - " + hex(r.pfn_end) +
				       " failed with " + std::to_string(err);
			t.regions.push_back(r);
		}
		return "";
	}

	// The pager's records say of every page what the model says.
	std::string check_regions()
	{
		for (auto &t : tasks) {
			if (t.rec->swap_file->length != t.swap_pages * PAGE)
				return "task " + std::to_string(t.tid) + ": swap file of " +
				       std::to_string(t.rec->swap_file->length) + " bytes";
			for (auto &r : t.regions)
				for (u32 vp = r.pfn_start; vp < r.pfn_end; vp++) {
					vm_area *v = find_vma(vp << PAGE_SHIFT, &t.rec->vm_area_list);
					vm_file *owner = r.file ? file_of(r.file) : t.rec->swap_file;
					if (!v || v->flags != r.flags || v->owner != owner ||
					    v->f_offset + (vp - v->pfn_start) !=
						    r.f_offset + (vp - r.pfn_start))
						return "task " + std::to_string(t.tid) + ": page " + hex(vp) +
						       " is not recorded as mapped";
				}
		}
		return "";
	}

	// ---- the world against the model ----

	std::vector<u8> object_page(int file, u32 op)
	{
		std::vector<u8> bytes(PAGE, 0);
		const std::vector<u8> &img = images[file];
		for (u32 o = op * PAGE; o < img.size() && o < (op + 1) * PAGE; o++)
			bytes[o - op * PAGE] = img[o];
		return bytes;
	}

	// The object and page a mapped frame must be recorded under.
	void expected_record(task_model &t, u32 vp, const page_model &p, vm_file **owner, u32 *off)
	{
		const region_model *r = t.region_at(vp);
		if (!r->file || p.copied) {
			*owner = t.rec->swap_file;
			*off = r->file ? vp : r->f_offset + (vp - r->pfn_start);
		} else {
			*owner = file_of(r->file);
			*off = r->f_offset + (vp - r->pfn_start);
		}
	}

	std::vector<vm_file *> all_files()
	{
		std::vector<vm_file *> f;
		for (int i = 1; i < (int)layout.size(); i++)
			f.push_back(file_of(i));
		for (auto &t : tasks)
			if (!t.stopped)
				f.push_back(t.rec->swap_file);
		return f;
	}

	std::string check_bytes(task_model &t, u32 vp)
	{
		page_model *p = t.page_at(vp);
		if (!p)
			return "";
		u32 f = frame(sim::pte(t.tid, vp << PAGE_SHIFT));
		if (memcmp(sim::phys(f), p->bytes.data(), PAGE) != 0)
			return "task " + std::to_string(t.tid) + " sees other bytes at page " + hex(vp);
		return "";
	}

	std::string check_world(task_model &focus, u32 focus_vp)
	{
		std::string err = check_bytes(focus, focus_vp);
		if (!err.empty())
			return err;

		// Page caches: frame -> the file whose cache holds it.
		std::unordered_map<u32, vm_file *> cached;
		std::map<u32, u32> blocks = startup_blocks;
		for (vm_file *f : all_files()) {
			size_t n = 0;
			for (list_head *l = f->page_cache_list.next; l != &f->page_cache_list; l = l->next) {
				if (!validate::links_ok(l) || ++n > 40000)
					return "a page cache's links are broken";
				page *p = list_entry(l, &page::list);
				u32 pfn = (u32)(p - page_array);
				if (pfn < membank[0].free / PAGE || pfn >= membank[0].end / PAGE)
					return "a page cache holds a record outside the allocator's range";
				if (!cached.emplace(pfn << PAGE_SHIFT, f).second)
					return "frame " + hex(pfn << PAGE_SHIFT) + " is cached twice";
				if (p->owner != f)
					return "frame " + hex(pfn << PAGE_SHIFT) +
					       " is in a cache not its owner's";
				blocks[pfn << PAGE_SHIFT] = 1;
			}
		}

		// Every task's mappings.
		u32 zp = zero_page_address();
		int zero_refs = 0;
		std::unordered_set<u32> mapped;
		for (auto &t : tasks) {
			std::string who = "task " + std::to_string(t.tid) + ": ";
			if (t.stopped && (sim::has_space(t.tid) || !list_empty(&t.rec->vm_area_list) ||
					  t.rec->swap_file || t.rec->zero_pages))
				return who +
				       "stopped, but its space, regions, swap file or zero pages remain";
			auto pt = sim::ptes(t.tid);
			if (pt.size() != t.pages.size())
				return who + std::to_string(pt.size()) + " pages mapped, the model has " +
				       std::to_string(t.pages.size());
			for (auto &[vp, d] : pt) {
				page_model *p = t.page_at(vp);
				if (!p)
					return who + "page " + hex(vp) + " mapped, the model has none";
				if (ap(d) != (p->rw ? AP_RW : AP_RO))
					return who + "page " + hex(vp) + " mapped with the wrong access";
				u32 f = frame(d);
				if (p->zero != (f == zp))
					return who + "page " + hex(vp) + (p->zero ? " lost" : " shows") +
					       " the zero page";
				if (p->zero) {
					zero_refs++;
					continue;
				}
				if (!mapped.insert(f).second)
					return who + "frame " + hex(f) + " is mapped twice";
				page *rec = record_of(f);
				vm_file *owner;
				u32 off;
				expected_record(t, vp, *p, &owner, &off);
				auto c = cached.find(f);
				if (c == cached.end() || c->second != owner)
					return who + "frame " + hex(f) + " of page " + hex(vp) +
					       " is not in its owner's cache";
				if (rec->count != 0 || rec->virt != vp << PAGE_SHIFT || rec->f_offset != off)
					return who + "frame " + hex(f) + " of page " + hex(vp) + ": count " +
					       std::to_string(rec->count) + ", virt " + hex(rec->virt) +
					       ", f_offset " + std::to_string(rec->f_offset) +
					       ", expected offset " + std::to_string(off);
			}
			if (t.rec->state != (t.stopped ? TASK_STOPPED : TASK_RUNNING) ||
			    sim::thread(t.tid)->stopped != t.stopped)
				return who + (t.stopped ? "should be stopped" : "should be running");
			if (t.rec->frames != frames_of(t))
				return who + "the pager counts " + std::to_string(t.rec->frames) +
				       " frames, it holds " + std::to_string(frames_of(t));
			if (std::string e = check_shadows(t); !e.empty())
				return who + e;
		}

		// Cached frames no task maps are the frames private copies replaced.
		int orphans = 0;
		for (auto &[f, file] : cached) {
			if (mapped.count(f))
				continue;
			page *rec = record_of(f);
			if (rec->count != -1 || rec->virt != 0 || file->pager != &default_file_pager)
				return "cached frame " + hex(f) +
				       " is mapped nowhere but not replaced by a copy";
			orphans++;
		}
		if (orphans != copies)
			return std::to_string(orphans) + " frames left by copies, the model made " +
			       std::to_string(copies) + " copies";

		page *z = record_of(zp);
		if (z->count != zero_refs || !list_empty(&z->list))
			return "zero page count " + std::to_string(z->count) + ", " +
			       std::to_string(zero_refs) + " pages show it";

		for (auto &[a, n] : validate::heap_groups())
			blocks[a] = n;
		err = validate::page_allocator(membank[0].free, membank[0].end, &blocks);
		if (err.empty()) {
			std::map<u32, u32> held = heap_records();
			err = validate::heap(&held);
		}
		return err.empty() ? "" : "allocator: " + err;
	}

	static u32 addr(const void *p) { return (u32)(uintptr_t)p; }

	// Every record the pager must hold in its heap: the boot files, a tcb
	// per task, and a running task's swap file, regions and shadows.
	std::map<u32, u32> filler; // the heap the test itself filled

	std::map<u32, u32> heap_records()
	{
		std::map<u32, u32> held = filler;
		held[addr(::initdata.memfile)] = (u32)(layout.size() * sizeof(vm_file));
		for (auto &t : tasks) {
			held[addr(t.rec)] = sizeof(tcb);
			if (t.stopped)
				continue;
			held[addr(t.rec->swap_file)] = sizeof(vm_file);
			for (vm_area &v : list_entries(&t.rec->vm_area_list, &vm_area::list)) {
				held[addr(&v)] = sizeof(vm_area);
				for (vm_area &sh : list_entries(&v.shadow_list, &vm_area::shadow_list))
					held[addr(&sh)] = sizeof(vm_area);
			}
		}
		return held;
	}

	// ---- shares ----

	// The frames a task holds: its pages that do not show the zero page, and
	// the frames its private copies replaced.
	static u32 frames_of(const task_model &t)
	{
		u32 n = (u32)t.orphans.size();
		for (auto &[vp, p] : t.pages)
			n += !p.zero;
		return n;
	}

	// A task's share when the pager judges a shortage with `free` frames
	// free: the frames the running tasks hold and those free, less the one
	// frame a fault that found no memory may leave free, over the tasks
	// running.
	u32 share(int free)
	{
		u32 running = 0, holdable = (u32)free;
		for (auto &t : tasks)
			if (!t.stopped) {
				running++;
				holdable += frames_of(t);
			}
		holdable = holdable > 1 ? holdable - 1 : 0;
		return running ? holdable / running : 0;
	}

	// The task the pager must stop when a fault of t finds no frame while
	// `free` frames are free: the first running task that holds the most, if
	// that is over its share and t is not; none when the fault is to be
	// refused.
	task_model *hog_for(const task_model &t, int free)
	{
		task_model *largest = nullptr;
		for (auto &h : tasks)
			if (!h.stopped && (!largest || frames_of(h) > frames_of(*largest)))
				largest = &h;
		u32 s = share(free);
		if (frames_of(t) > s || !largest || frames_of(*largest) <= s)
			return nullptr;
		return largest;
	}

	// ---- stops ----

	ledger at_start; // once start-up and the test's own heap blocks are done

	ledger ledger_now()
	{
		ledger l;
		l.free = free_page_count();
		for (list_head *caches : {&allocator.dcache_list, &allocator.ccache_list})
			for (mem_cache &c : list_entries(caches, &mem_cache::list))
				l.records += validate::to_phys(&c) >= membank[0].free + 2 * PAGE;
		for (auto &[a, n] : validate::heap_groups())
			l.heap += n;
		return l;
	}

	// Frames the model says the other tasks hold.
	u32 frames_but(const task_model &t)
	{
		u32 n = 0;
		for (auto &o : tasks) {
			if (&o == &t)
				continue;
			n += (u32)o.orphans.size();
			for (auto &[vp, p] : o.pages)
				n += !p.zero;
		}
		return n;
	}

	// The twin's hook: the task's space and the pager's records as they
	// are when the pager asks the kernel to stop it.
	void stop_seen(int tid)
	{
		stop_view v;
		v.seen = true;
		v.tid = tid;
		u32 zp = zero_page_address();
		for (auto &[vp, d] : sim::ptes(tid)) {
			if (frame(d) == zp)
				v.zero_pages++;
			else
				v.frames.insert(frame(d));
		}
		if (refusal_check)
			v.err = refusal_check(stops.empty());
		v.free_pages = free_page_count();
		stops.push_back(v);
	}
	// Given whether this is the turn's first stop.
	std::function<std::string(bool)> refusal_check;

	const stop_view *stop_of(int tid)
	{
		for (auto &v : stops)
			if (v.tid == tid)
				return &v;
		return nullptr;
	}

	// After the pager stopped task t: its line at line_at, and everything it
	// alone held back where it belongs. Brings the model up to date. The
	// line ends the console unless `line_end` is given, which is then set
	// past it: a stop that makes room for another task's fault, whose
	// service may take the frames just given back.
	std::string stopped(task_model &t, const std::string &out, size_t line_at, size_t *line_end = nullptr)
	{
		std::string who = "stop of task " + std::to_string(t.tid) + ": ";
		const stop_view *stop = stop_of(t.tid);
		if (!stop)
			return who + "the kernel was not asked to stop it";
		if (!stop->err.empty())
			return who + stop->err;
		// The line as it must read with the figures it gives.
		int given = -1, now = -1;
		size_t nl = wire("\n").size(), end = out.find(wire("\n"), line_at);
		std::string head = wire("INITTASK: Task " + std::to_string(t.tid) + " stopped, ");
		if (out.compare(line_at, head.size(), head) == 0)
			sscanf(out.c_str() + line_at + head.size(), "%d pages given back, %d free.", &given,
			       &now);
		std::string want = wire("INITTASK: Task " + std::to_string(t.tid) + " stopped, " +
					std::to_string(given) + " pages given back, " + std::to_string(now) +
					" free.\n");
		if (end == std::string::npos || out.compare(line_at, end + nl - line_at, want) != 0 ||
		    (!line_end && end + nl != out.size()))
			return who + "console \"" + out.substr(line_at) + "\", not its stop line alone";
		if (line_end)
			*line_end = end + nl;
		// What it gave back is what came free; the rest of the turn may take
		// some of it again.
		if (now != stop->free_pages + given || (!line_end && now != free_page_count()))
			return who + "\"" + want + "\", but " + std::to_string(stop->free_pages) +
			       " pages were free at the stop and " + std::to_string(free_page_count()) +
			       " are now";
		std::set<u32> held = stop->frames;
		held.insert(t.orphans.begin(), t.orphans.end());
		if (given < (int)held.size())
			return who + std::to_string(given) + " pages given back, it held " +
			       std::to_string(held.size());
		// After a stop that made room, the fault served next may have taken
		// some of these frames again; the check of the world after the turn
		// accounts for every frame.
		for (u32 f : line_end ? std::set<u32>{} : held) {
			page *rec = record_of(f);
			bool in_free_area = false;
			for (auto &a : validate::page_areas())
				in_free_area |= !a.used && a.pfn <= f >> PAGE_SHIFT &&
						f >> PAGE_SHIFT < a.pfn + a.numpages;
			if (!in_free_area || rec->count != -1 || !list_empty(&rec->list))
				return who + "its frame " + hex(f) + " was not given back";
		}
		u32 zero_model = 0;
		for (auto &[vp, p] : t.pages)
			zero_model += p.zero;
		if (stop->zero_pages != (int)zero_model)
			return who + "it showed the zero page " + std::to_string(stop->zero_pages) +
			       " times, the model has " + std::to_string(zero_model);
		if (t.faulted) {
			ledger l = ledger_now();
			int took = (int)(frames_but(t) - t.others_before) +
				   (int)(l.records - t.before.records) + (int)(l.heap - t.before.heap);
			if (now != t.before.free - took)
				return who + std::to_string(now) + " pages free, " +
				       std::to_string(t.before.free) +
				       " before its first fault, and the others took " + std::to_string(took);
		}
		t.stopped = true;
		t.pages.clear();
		copies -= (int)t.orphans.size();
		t.orphans.clear();
		st.stops++;
		st.given_back += given;
		return "";
	}

	// The pager's stop alone, as an exception of the task would end it.
	std::string random_stop(task_model &t)
	{
		size_t con = sim::console_size();
		trail.push_back("stop task " + std::to_string(t.tid));
		stops.clear();
		stop_task(t.rec);
		if (std::string e = stopped(t, sim::console_since(con), 0); !e.empty())
			return e;
		return check_world(t, 0);
	}

	// Shadows lie in their parent, have f_offset == pfn_start, never
	// overlap, and together cover exactly the pages copied in the parent.
	std::string check_shadows(task_model &t)
	{
		for (vm_area &v : list_entries(&t.rec->vm_area_list, &vm_area::list)) {
			std::vector<std::pair<u32, u32>> runs;
			for (vm_area &s : list_entries(&v.shadow_list, &vm_area::shadow_list)) {
				if (!(v.flags & VMA_PRIVATE))
					return "a shadow under a region that is not private";
				if (s.f_offset != s.pfn_start || s.pfn_start >= s.pfn_end ||
				    s.pfn_start < v.pfn_start || s.pfn_end > v.pfn_end)
					return "shadow " + hex(s.pfn_start) + " - " + hex(s.pfn_end) +
					       " offset " + hex(s.f_offset) + " does not fit its parent";
				if (s.flags != v.flags || s.owner != t.rec->swap_file ||
				    s.list.next != &s.list)
					return "shadow " + hex(s.pfn_start) +
					       " has the wrong flags, owner or link";
				runs.push_back({s.pfn_start, s.pfn_end});
			}
			std::sort(runs.begin(), runs.end());
			u32 covered = 0;
			for (size_t i = 0; i < runs.size(); i++) {
				if (i && runs[i].first < runs[i - 1].second)
					return "shadows " + hex(runs[i - 1].first) + " and " +
					       hex(runs[i].first) + " overlap";
				for (u32 vp = runs[i].first; vp < runs[i].second; vp++) {
					page_model *p = t.page_at(vp);
					if (!p || !p->copied)
						return "shadow covers page " + hex(vp) +
						       ", which was never copied";
				}
				covered += runs[i].second - runs[i].first;
			}
			u32 copied = 0;
			for (auto &[vp, p] : t.pages)
				if (p.copied && v.pfn_start <= vp && vp < v.pfn_end)
					copied++;
			if (copied != covered)
				return "copied pages lie outside every shadow";
		}
		return "";
	}

	// The slow checks, now and then and at the end of an epoch.
	std::string sweep()
	{
		for (auto &t : tasks)
			for (auto &[vp, p] : t.pages)
				if (std::string e = check_bytes(t, vp); !e.empty())
					return e;
		for (size_t i = 1; i < layout.size(); i++)
			if (memcmp(sim::phys(layout[i].start), images[i].data(), images[i].size()))
				return "boot image " + std::to_string(i) + " changed in physical memory";
		const u8 *z = sim::phys(zero_page_address());
		for (u32 o = 0; o < PAGE; o++)
			if (z[o])
				return "the zero page is no longer zero at " + hex(o);
		for (auto &a : validate::page_areas()) {
			if (a.used)
				continue;
			for (u32 f = a.pfn; f < a.pfn + a.numpages; f++)
				if (page_array[f].count != -1 || !list_empty(&page_array[f].list))
					return "free frame " + hex(f << PAGE_SHIFT) + " has a record in use";
		}
		return "";
	}

	snapshot take_snapshot(int tid)
	{
		snapshot s{validate::page_areas(),
			   validate::heap_groups(),
			   {},
			   {},
			   sim::ptes(tid),
			   record_of(zero_page_address())->count};
		for (vm_file *f : all_files())
			for (page &p : list_entries(&f->page_cache_list, &page::list))
				s.records.insert(s.records.end(),
						 {(u32)(&p - page_array), (u32)p.count, p.virt, p.f_offset});
		for (auto &t : tasks)
			for (vm_area &v : list_entries(&t.rec->vm_area_list, &vm_area::list))
				for (vm_area &sh : list_entries(&v.shadow_list, &vm_area::shadow_list))
					s.shadows.insert(s.shadows.end(),
							 {sh.pfn_start, sh.pfn_end, sh.f_offset});
		return s;
	}

	// After a refusal for want of memory: could the fault have been served?
	// It needed a frame and, for a private copy that no shadow adjoins, a
	// shadow record from the heap.
	bool memory_really_short(task_model &t, u32 a, bool private_copy)
	{
		bool needs_shadow = false;
		if (private_copy) {
			needs_shadow = true;
			vm_area *v = find_vma(a, &t.rec->vm_area_list);
			u32 vp = a >> PAGE_SHIFT;
			for (vm_area &s : list_entries(&v->shadow_list, &vm_area::shadow_list))
				if (vp == s.pfn_start - 1 || vp == s.pfn_end)
					needs_shadow = false;
		}
		void *f = alloc_page(1);
		if (!f)
			return true;
		bool short_of_heap = false;
		if (needs_shadow) {
			void *rec = kzalloc(sizeof(vm_area));
			short_of_heap = !rec;
			if (rec)
				kfree(rec);
		}
		free_page(f);
		return short_of_heap;
	}

	// ---- accesses ----

	struct outcome {
		bool ok;
		u8 byte;
		u32 word;
	};

	outcome run_access(int tid, u32 a, kind k, u8 value, int tries)
	{
		outcome o{false, 0, 0};
		if (k == READ)
			o.ok = sim::read(tid, a, &o.byte, tries);
		else if (k == WRITE)
			o.ok = sim::write(tid, a, value, tries);
		else
			o.ok = sim::fetch(tid, a, &o.word, tries);
		return o;
	}

	// A permitted access: no fault, and the bytes the model says.
	std::string permitted(task_model &t, page_model &p, u32 a, kind k, u8 value)
	{
		int faults = sim::faults_raised();
		outcome o = run_access(t.tid, a, k, value, 0);
		if (!o.ok || sim::faults_raised() != faults)
			return "a permitted access faulted";
		if (k == READ && o.byte != p.bytes[a & PAGE_MASK])
			return "read " + hex(o.byte) + ", the model has " + hex(p.bytes[a & PAGE_MASK]);
		if (k == FETCH && memcmp(&o.word, &p.bytes[a & 0xffc], 4))
			return "fetched other bytes than the model has";
		if (k == WRITE)
			p.bytes[a & PAGE_MASK] = value;
		return check_bytes(t, a >> PAGE_SHIFT);
	}

	std::string fault_lines(int tid)
	{
		return "INITTASK: Initiating ipc.\nINITTASK: Handling fault from " + std::to_string(tid) +
		       ".\n";
	}

	// One access, fault by fault: each fault runs the pager's real turn and
	// the model's prediction of it, then the whole world is compared.
	std::string access(task_model &t, u32 a, kind k, u8 value)
	{
		u32 vp = a >> PAGE_SHIFT;
		st.accesses++;
		for (int n = 0; n < 2; n++) {
			page_model *p = t.page_at(vp);
			if (p && (k != WRITE || p->rw))
				return permitted(t, *p, a, k, value);
			if (t.stopped) {
				int faults = sim::faults_raised();
				size_t con = sim::console_size();
				if (run_access(t.tid, a, k, value, 1).ok || sim::faults_raised() != faults ||
				    sim::console_size() != con)
					return "a stopped task's access reached the pager";
				return "";
			}

			const region_model *r = t.region_at(vp);
			u32 reason = p ? VM_WRITE : VM_READ;
			bool legal = r && !(r->flags & VM_NONE) && (r->flags & reason);
			bool private_copy = p && r && r->file && (r->flags & VMA_PRIVATE);
			bool needs_memory = legal && (p ? !r->file || private_copy : r->file != 0);
			snapshot before;
			if (needs_memory)
				before = take_snapshot(t.tid);
			// A service that failed for want of memory must have kept
			// nothing, and memory must really have been short: both seen at
			// the stop it leads to, a hog's or the task's own, before the
			// pager gives anything back. Once a hog's stop gave back its
			// records, only the task's own mappings are compared.
			refusal_check = [&](bool first) -> std::string {
				if (!needs_memory)
					return "";
				if (first ? !(take_snapshot(t.tid) == before)
					  : sim::ptes(t.tid) != before.ptes)
					return "a fault that found no memory changed the records";
				if (!memory_really_short(t, a, private_copy))
					return "a fault found no memory where there was some";
				return "";
			};
			u32 old_frame = frame(sim::pte(t.tid, a));
			if (!t.faulted) {
				t.faulted = true;
				t.before = ledger_now();
				t.others_before = frames_but(t);
			}

			int faults = sim::faults_raised();
			size_t con = sim::console_size();
			stops.clear();
			outcome o = run_access(t.tid, a, k, value, 1);
			refusal_check = nullptr;
			st.faults++;
			if (sim::faults_raised() != faults + 1)
				return "the access raised " + std::to_string(sim::faults_raised() - faults) +
				       " faults";
			std::string out = sim::console_since(con), served = wire(fault_lines(t.tid));

			if (!legal) {
				std::string want =
					fault_lines(t.tid) +
					(r ? ""
					   : "Hmm. No vma for faulty region. Bad things will happen.\n") +
					refusal_line("Illegal access", t.tid, a);
				if (out.compare(0, wire(want).size(), wire(want)) != 0 || o.ok)
					return "illegal access: console \"" + out + "\"";
				if (std::string e = stopped(t, out, wire(want).size()); !e.empty())
					return e;
				st.illegal++;
				return check_world(t, vp);
			}
			if (out.compare(0, served.size(), served) != 0)
				return "fault: console \"" + out + "\"";
			// Out of memory: first the stops of the hogs the rule picks, each
			// judged with the shares the stops before it left.
			// Each judgement is made with the frames free then, which the
			// stop it leads to (a hog's, or the task's own) saw.
			size_t at = served.size(), judged = 0;
			auto free_when_judged = [&] {
				return judged < stops.size() ? stops[judged].free_pages : 0;
			};
			std::string over = " pages, over its share; stopped for task ";
			while (out.find(wire(over), at) < out.find(wire("\n"), at)) {
				task_model *hog = needs_memory ? hog_for(t, free_when_judged()) : nullptr;
				if (!hog)
					return "a hog stopped that the shares spare: console \"" +
					       out.substr(at) + "\"";
				std::string line = wire("INITTASK: Task " + std::to_string(hog->tid) +
							" holds " + std::to_string(frames_of(*hog)) + over +
							std::to_string(t.tid) + ".\n");
				if (out.compare(at, line.size(), line) != 0)
					return "hog line \"" + out.substr(at) + "\", not \"" + line + "\"";
				if (std::string e = stopped(*hog, out, at + line.size(), &at); !e.empty())
					return e;
				judged++;
				st.over_share++;
			}
			// Then the fault is refused only when no hog is left to stop:
			// a task within its share is never refused while another task
			// holds more than its share.
			std::string no_memory = wire(refusal_line("No memory to serve fault", t.tid, a));
			if (needs_memory && out.compare(at, no_memory.size(), no_memory) == 0) {
				if (o.ok)
					return "an access refused for want of memory went through";
				const int free = free_when_judged();
				if (task_model *hog = hog_for(t, free))
					return "task " + std::to_string(t.tid) +
					       ", within its share, refused while task " +
					       std::to_string(hog->tid) + " holds " +
					       std::to_string(frames_of(*hog)) +
					       " frames, over its share of " + std::to_string(share(free));
				// Whatever the others hold: the shares add up to what the
				// tasks can hold, so one below its share is never refused.
				if (frames_of(t) < share(free))
					return "task " + std::to_string(t.tid) + " refused holding " +
					       std::to_string(frames_of(t)) + " frames, below its share of " +
					       std::to_string(share(free));
				if (std::string e = stopped(t, out, at + no_memory.size()); !e.empty())
					return e;
				st.no_memory++;
				return check_world(t, vp);
			}
			if (out.size() != at)
				return "served fault: console \"" + out + "\"";

			if (!p) {
				page_model np;
				np.zero = !r->file;
				np.bytes = r->file ? object_page(r->file, r->f_offset + (vp - r->pfn_start))
						   : std::vector<u8>(PAGE, 0);
				p = &(t.pages[vp] = np);
			} else {
				p->rw = true;
				p->zero = false;
				if (private_copy) {
					p->copied = true;
					t.orphans.insert(old_frame);
					copies++;
					st.copies++;
				}
			}
			bool now_allowed = k != WRITE || p->rw;
			if (o.ok != now_allowed)
				return now_allowed ? "access refused after its fault was served"
						   : "access allowed before its second fault";
			if (o.ok) {
				if (k == READ && o.byte != p->bytes[a & PAGE_MASK])
					return "read " + hex(o.byte) + " after the fault, the model has " +
					       hex(p->bytes[a & PAGE_MASK]);
				if (k == FETCH && memcmp(&o.word, &p->bytes[a & 0xffc], 4))
					return "fetched other bytes than the model has after the fault";
				if (k == WRITE)
					p->bytes[a & PAGE_MASK] = value;
			}
			if (std::string e = check_world(t, vp); !e.empty())
				return e;
			if (o.ok)
				return "";
		}
		return "a write still refused after two faults";
	}

	// Would this access stop the task?
	bool illegal(task_model &t, u32 a, kind k)
	{
		u32 vp = a >> PAGE_SHIFT;
		page_model *p = t.page_at(vp);
		if (p && (k != WRITE || p->rw))
			return false;
		const region_model *r = t.region_at(vp);
		if (!p && !(r && !(r->flags & VM_NONE) && (r->flags & VM_READ)))
			return true;
		return k == WRITE && !(r->flags & VM_WRITE);
	}

	u32 pick_address(task_model &t)
	{
		u32 roll = below(100);
		if (roll < 2)
			return (u32)rng();
		std::vector<const region_model *> nonempty;
		for (auto &r : t.regions)
			if (r.pfn_end > r.pfn_start)
				nonempty.push_back(&r);
		if (nonempty.empty())
			return (u32)rng();
		const region_model &r = *nonempty[below(nonempty.size())];
		u32 vp;
		if (roll < 12) {
			const u32 edges[] = {r.pfn_start - 1, r.pfn_start, r.pfn_end - 1, r.pfn_end};
			vp = edges[below(4)];
		} else {
			vp = r.pfn_start + below(r.pfn_end - r.pfn_start);
		}
		return (vp << PAGE_SHIFT) | below(PAGE);
	}

	// A random access of a random task; one that would stop its task is
	// kept only with the epoch's hostility.
	std::string random_step()
	{
		std::vector<task_model *> running;
		for (auto &t : tasks)
			if (!t.stopped)
				running.push_back(&t);
		task_model &t = chance(95) ? *running[below(running.size())] : tasks[below(tasks.size())];
		u32 a = 0;
		kind k = READ;
		for (int tries = 0; tries < 8; tries++) {
			a = pick_address(t);
			u32 roll = below(100);
			k = roll < 45 ? READ : roll < 85 ? WRITE : FETCH;
			if (k == FETCH)
				a &= ~3u;
			if (!illegal(t, a, k) || below(1000) < hostility * 1000)
				break;
		}
		u8 value = (u8)rng();
		std::ostringstream what;
		what << "task " << t.tid << " " << KIND_NAME[k] << " " << hex(a);
		if (k == WRITE)
			what << " = " << hex(value);
		trail.push_back(what.str());
		if (trail.size() > 12)
			trail.pop_front();
		return access(t, a, k, value);
	}

	// A fault message of a stopped task, as a kernel might still deliver
	// it: the pager must only say it ignores it.
	std::string stopped_task_message(task_model &t)
	{
		size_t con = sim::console_size(), calls = sim::calls().size();
		u32 mr[5] = {(u32)rng(), chance(50) ? FSR_PREFETCH : 0x7u, (u32)rng(), (u32)t.tid,
			     chance(50) ? 0 : (u32)rng()};
		sim::post(t.tid, IPC_TAG_PAGE_FAULT, mr);
		handle_faults();
		st.ignored++;
		std::string want = wire(fault_lines(t.tid) + "INITTASK: Ignoring fault from stopped task " +
					std::to_string(t.tid) + ".\n");
		if (sim::console_since(con) != want || sim::calls().size() != calls + 1)
			return "a stopped task's message was not just ignored";
		return check_world(t, 0);
	}

	// ---- exhaustion patterns ----

	// An access of t that takes a fresh frame: a first read of a file page,
	// the store into a page of an anonymous region (after the read that
	// maps the zero page there), or a private copy. False when t has none
	// left.
	bool fresh_access(task_model &t, u32 *a, kind *k)
	{
		for (auto &r : t.regions)
			for (u32 vp = r.pfn_start; vp < r.pfn_end; vp++) {
				page_model *p = t.page_at(vp);
				u32 at = vp << PAGE_SHIFT | below(PAGE);
				bool takes =
					r.file ? !p || (r.flags & VMA_PRIVATE && !p->copied) : !p || p->zero;
				kind want = r.file && !p ? READ : WRITE;
				if (!takes || illegal(t, at, want) || (!p && !r.file && illegal(t, at, READ)))
					continue;
				*a = at;
				*k = !p && !r.file ? READ : want;
				return true;
			}
		return false;
	}

	// The pager's heap takes a page of its own, as it does for the records
	// of the tasks' regions and copies: a block that fills a fresh group,
	// kept as the test's own. The shares must leave such pages out.
	void heap_grows()
	{
		constexpr int BLOCK = PAGE - 3 * (int)sizeof(km_area);
		void *b = kmalloc(BLOCK);
		if (!b)
			return;
		for (km_area &a : list_entries(&km_area_start, &km_area::list))
			if (a.used && a.vaddr == addr(b))
				filler[a.vaddr] = a.size;
		grown.push_back(addr(b));
	}
	std::vector<u32> grown; // heap_grows' blocks, given back once every task is stopped

	// One fresh frame for t, the zero-page read before an anonymous store
	// included; now and then the heap grows first. False when t has no
	// fresh page left or is stopped.
	bool take_fresh(task_model &t, std::string *err)
	{
		u32 a;
		kind k;
		if (t.stopped || !fresh_access(t, &a, &k))
			return false;
		if (chance(4))
			heap_grows();
		trail.push_back("task " + std::to_string(t.tid) + " takes " + hex(a));
		if (trail.size() > 12)
			trail.pop_front();
		if (k == READ && !t.region_at(a >> PAGE_SHIFT)->file) {
			if ((*err = access(t, a, READ, 0)).empty() && !t.stopped)
				*err = access(t, a, WRITE, (u8)rng());
		} else {
			*err = access(t, a, k, (u8)rng());
		}
		return true;
	}

	std::vector<task_model *> running_tasks()
	{
		std::vector<task_model *> r;
		for (auto &t : tasks)
			if (!t.stopped)
				r.push_back(&t);
		return r;
	}

	// The running tasks take fresh pages in turn, `burst` at a time, until
	// none has any left; a task refused on the way is stopped and drops out.
	std::string in_turn(u32 burst)
	{
		for (bool any = true; any;) {
			any = false;
			for (task_model *t : running_tasks())
				for (u32 i = 0; i < burst; i++) {
					std::string e;
					if (!take_fresh(*t, &e))
						break;
					if (!e.empty())
						return e;
					any = true;
				}
		}
		return "";
	}

	// t takes fresh pages until it holds `target` frames, or cannot.
	std::string take_up_to(task_model &t, u32 target)
	{
		std::string e;
		while (frames_of(t) < target && take_fresh(t, &e))
			if (!e.empty())
				return e;
		return "";
	}

	// Near a share: the share as the frames free after start-up would give
	// it (what a pager that forgot its own frames would grant) or as the
	// pager grants it now, give or take two frames.
	u32 near_a_share()
	{
		u32 running = (u32)running_tasks().size();
		u32 s = chance(50) ? (u32)start_up_free / running : share(free_page_count());
		return s + below(5) - 2;
	}

	// Runs of the board out of memory in which nobody need be over a share
	// when it runs out: tasks taking pages in turn, one parked at a share,
	// several near theirs, and stops that leave the free frames scattered.
	// Every refusal on the way is judged in access(): the refused task
	// holds at least its share.
	std::string exhaustion_pattern()
	{
		st.patterns++;
		long no_memory = st.no_memory;
		const u32 bursts[] = {1, 2, 3, 5};
		u32 burst = bursts[below(4)];
		std::string e;
		switch (below(4)) {
		case 0: break; // in turn from the start
		case 1: {      // one parks at a share, in a receive as it were
			task_model &parked = *running_tasks()[below((u32)running_tasks().size())];
			e = take_up_to(parked, near_a_share());
			break;
		}
		case 2: // every task near its share
			for (task_model *t : running_tasks())
				if (e.empty())
					e = take_up_to(*t, near_a_share());
			break;
		case 3: { // a few pages each in turn, then stops that scatter what comes free
			u32 rounds = 1 + below((u32)start_up_free / (u32)running_tasks().size() + 1);
			for (u32 i = 0; i < rounds && e.empty(); i++)
				for (task_model *t : running_tasks())
					if (e.empty())
						e = take_up_to(*t, frames_of(*t) + 1);
			for (task_model *t : running_tasks())
				if (e.empty() && running_tasks().size() > 1 && chance(40))
					e = random_stop(*t);
			break;
		}
		}
		if (e.empty())
			e = in_turn(burst);
		st.refused_near_share += st.no_memory - no_memory;
		return e;
	}

	std::string epoch()
	{
		st.epochs++;
		trail.clear();
		pattern = patterns;
		if (std::string e = boot(); !e.empty())
			return "start-up: " + e;
		task_model &first = tasks[0];
		if (std::string e = check_world(first, 0); !e.empty())
			return "after start-up: " + e;
		if (pattern)
			if (std::string e = exhaustion_pattern(); !e.empty())
				return "exhaustion pattern: " + e;
		// An epoch ends when its tasks are stopped, its faults are done, or
		// every page its accesses reach is mapped already.
		long limit = st.faults + 800 + below(1500), last_fault_step = 0, faults = st.faults;
		for (long step = 0; st.faults < limit && step - last_fault_step < 400; step++) {
			if (st.faults != faults) {
				faults = st.faults;
				last_fault_step = step;
			}
			bool any = false;
			for (auto &t : tasks)
				any |= !t.stopped;
			if (!any)
				break;
			std::string e;
			bool stepped = false;
			if (chance(1)) {
				for (auto &t : tasks)
					if (t.stopped) {
						e = stopped_task_message(t);
						break;
					}
			} else if (below(1000) < 3) {
				std::vector<task_model *> running;
				for (auto &t : tasks)
					if (!t.stopped)
						running.push_back(&t);
				e = random_stop(*running[below(running.size())]);
				stepped = true;
			}
			if (e.empty() && !stepped)
				e = random_step();
			if (e.empty() && step % 256 == 255)
				e = sweep();
			if (!e.empty())
				return e;
		}
		bool all = true;
		for (auto &t : tasks)
			all &= t.stopped;
		if (all) {
			// Everything back: every data cache made since has gone again,
			// once the heap gives back what it grew by for the tasks.
			for (u32 b : grown) {
				kfree((void *)(uintptr_t)b);
				filler.erase(b);
			}
			grown.clear();
			st.boards_stopped++;
			ledger l = ledger_now();
			if (l.records != at_start.records ||
			    l.free + (int)l.heap != at_start.free + (int)at_start.heap)
				return "every task stopped: " + std::to_string(l.records) +
				       " pages of records, " + std::to_string(l.free) + " free and " +
				       std::to_string(l.heap) + " of heap, against " +
				       std::to_string(at_start.records) + ", " +
				       std::to_string(at_start.free) + " and " +
				       std::to_string(at_start.heap) + " after start-up";
		}
		return sweep();
	}

	std::string run(long faults)
	{
		long until = st.faults + faults;
		while (st.faults < until) {
			long epochs = st.epochs;
			if (std::string e = epoch(); !e.empty()) {
				std::string steps;
				for (auto &s : trail)
					steps += "\n  " + s;
				return "epoch " + std::to_string(st.epochs - epochs) + ": " + e +
				       "\nlast steps:" + steps;
			}
		}
		return "";
	}
};

void run_seeds(bool exhaust, u32 first_seed, int count, const char *name, bool patterns = false)
{
	long per_seed = pagerd_random::faults_per_seed();
	std::vector<u32> seeds = pagerd_random::seeds(first_seed, count);
	stats st;
	for (u32 seed : seeds) {
		world w(seed, exhaust, patterns, st);
		std::string err = w.run(per_seed);
		ASSERT_EQ(err, "") << "seed " << seed << " (Q7_FUZZ_SEED=" << seed << ")";
	}
	printf("%s: %zu seeds, %ld epochs, %ld accesses, %ld faults (%ld illegal, %ld out of memory), "
	       "%ld private copies, %ld messages of stopped tasks ignored, %ld stops giving back %ld pages, "
	       "%ld of them hogs over their share; %ld boards with every task stopped; %ld exhaustion "
	       "patterns, %ld refusals in them\n",
	       name, seeds.size(), st.epochs, st.accesses, st.faults, st.illegal, st.no_memory, st.copies,
	       st.ignored, st.stops, st.given_back, st.over_share, st.boards_stopped, st.patterns,
	       st.refused_near_share);
	EXPECT_GE(st.faults, per_seed * (long)seeds.size());
	// A pattern's tasks take only pages they may; the random steps after it
	// find its tasks stopped.
	if (!patterns) {
		EXPECT_GT(st.illegal, 0);
	}
	EXPECT_GT(st.stops, st.illegal + st.no_memory);
	EXPECT_GT(st.given_back, 0);
	EXPECT_GT(st.boards_stopped, 0);
	if (exhaust || patterns) {
		EXPECT_GT(st.no_memory, 0);
		EXPECT_GT(st.over_share, 0);
	}
	if (patterns) {
		EXPECT_GT(st.refused_near_share, 0);
	}
}

TEST(pagerd_random, faults_served_as_the_model_says)
{
	run_seeds(false, 1, 16, "faults");
}

TEST(pagerd_random, faults_that_run_out_of_frames_keep_nothing)
{
	run_seeds(true, 1001, 8, "faults with few frames");
}

// Boards run out of memory by tasks that stay near their shares: whoever
// is refused holds at least its share.
TEST(pagerd_random, exhaustion_refuses_no_task_below_its_share)
{
	run_seeds(true, 2001, 6, "exhaustion patterns", true);
}

} // namespace
