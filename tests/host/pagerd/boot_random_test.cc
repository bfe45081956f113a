// Random boot data through the pager's real start-up on the twin: page maps
// and boot descriptors of random sizes, counts, ranges and bits. Each case
// runs in a forked child, since a BUG report ends the process; the parent
// tells a clean start-up, the FATAL line and a BUG report apart, and checks
// that the case ended the way its boot data says it must. Anything else, a
// crash above all, is a failure.
//
// The descriptor buffer is filled with a poison pattern before the kernel's
// bytes are copied in, and a clean start-up is checked against the bytes the
// kernel gave: a pager that read past the size it was told would build its
// records from poison or from the entries of a size it was never given.
//
// Q7_FUZZ_SEED=N runs one seed; Q7_FUZZ_COUNT=N takes N / 100 cases per seed.
#include "libmem/validate.h"
#include "pagerd/fixture.h"
#include "runs.h"

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <random>

using namespace pagerd_test;

namespace {

constexpr u8 POISON = 0xa5;
constexpr int EXIT_CLEAN = 10, EXIT_FATAL = 11, EXIT_INCONSISTENT = 12;
const std::string FATAL_LINE = "FATAL: Inittask failed during initialisation. exiting.\n";

struct boot_case {
	page_bitmap map;
	std::vector<u8> bytes; // what the kernel copies out
	int size;	       // what it reports as the descriptor's size
};

enum end_kind { CLEAN, FATAL, BUG_REPORT };
const char *const END_NAME[] = {"a clean start-up", "the FATAL line", "a BUG report"};

struct expected_end {
	end_kind kind;
	std::string text; // the line before the FATAL line, or the BUG report's head
};

u32 pages_of(u32 bytes)
{
	return (bytes + PAGE - 1) / PAGE;
}

// The descriptor buffer as the pager finds it: the kernel's bytes over poison.
std::vector<u8> buffer_view(const boot_case &c)
{
	std::vector<u8> v(BOOTDESC_BUFFER_SIZE, POISON);
	memcpy(v.data(), c.bytes.data(), c.bytes.size());
	return v;
}

u32 word_at(const std::vector<u8> &b, size_t at)
{
	u32 v;
	memcpy(&v, &b[at], 4);
	return v;
}

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...)
{
	char b[160];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(b, sizeof b, fmt, ap);
	va_end(ap);
	return b;
}

// How start-up must end with this boot data: the checks of the boot data
// in the order the pager makes them, then the memory start-up needs.
expected_end expected(const boot_case &c)
{
	const page_bitmap &m = c.map;
	if (m.pfn_end > PAGE_MAP_FRAMES)
		return {FATAL, format("Page map ends at frame %u, past the %d frames it describes.\n",
				      m.pfn_end, PAGE_MAP_FRAMES)};
	if (c.size > BOOTDESC_BUFFER_SIZE)
		return {FATAL, "Insufficient preallocated memory for bootdesc. Size too big.\n"};
	if (c.size < 8)
		return {FATAL,
			format("Boot descriptor of %d bytes is shorter than its 8-byte head.\n", c.size)};
	std::vector<u8> view = buffer_view(c);
	int total = (int)word_at(view, 4);
	int room = (c.size - 8) / 24;
	if (total < 1 || total > room)
		return {FATAL, format("Boot descriptor of %d bytes cannot hold %d images.\n", c.size, total)};
	for (int i = 1; i < total; i++) {
		u32 start = word_at(view, 8 + 24 * i + 16), end = word_at(view, 8 + 24 * i + 20);
		if (end < start || start < PAGE || (start & PAGE_MASK) || end > m.pfn_end * PAGE)
			return {FATAL, format("Boot image %d at 0x%x - 0x%x is not a page-aligned range of "
					      "memory.\n",
					      i, start, end)};
		for (u32 f = start / PAGE; f < (end + PAGE - 1) / PAGE; f++)
			if (!frame_used(&m, f))
				return {FATAL, format("Boot image %d at 0x%x - 0x%x lies in frames the page "
						      "map marks free.\n",
						      i, start, end)};
	}
	const std::string physmem = bug_in("src/memory.cc", "init_physmem");
	if (m.pfn_start != 0)
		return {BUG_REPORT, physmem};
	u32 used_end = 0;
	for (u32 f = 0; f < m.pfn_end; f++)
		if (frame_used(&m, f))
			used_end = f + 1;
	// No frame in use, not even the kernel's frame 0: a map the kernel never
	// makes, and the page array would land on frame 0.
	if (used_end == 0)
		return {BUG_REPORT, physmem};
	// Memory short of what start-up needs ends on the FATAL line whatever
	// runs out first: the page array above the used frames, the
	// allocator's own pages (at least 4: its start-up caches, its index and
	// the spare), the zero page, the utcb page, the heap's 3 and the
	// kernel's 256.
	u32 array = pages_of(m.pfn_end * sizeof(page));
	if (used_end + array > m.pfn_end)
		return {FATAL, "INITTASK: No memory for the page array.\n"};
	u32 range = m.pfn_end - used_end - array;
	u32 own = page_allocator_own_pages(range);
	if (range < ALLOCATOR_MIN_PAGES)
		return {FATAL, "INITTASK: No memory for the page allocator's records.\n"};
	if (range < own + 1)
		return {FATAL, "INITTASK: No memory for the zero page.\n"};
	if (range < own + 2)
		return {FATAL, "INITTASK: No memory for own utcb.\n"};
	if (range < own + 5)
		return {FATAL, "INITTASK: No memory for the kmalloc heap.\n"};
	if (range < start_up_pages(range))
		return {FATAL, "INITTASK: No memory for the kernel's 256 pages.\n"};
	return {CLEAN, ""};
}

// ---- inside the child ----

// A clean start-up made exactly the tasks and records the descriptor's
// bytes describe, reading no more of it than its size.
std::string check_clean(const boot_case &c)
{
	std::vector<u8> view = buffer_view(c);
	int total = (int)word_at(view, 4);
	if (c.size > BOOTDESC_BUFFER_SIZE || total < 1 || 8 + 24 * (long)total > c.size)
		return format("started %d images from a descriptor of %d bytes", total, c.size);
	if (memcmp(bootdesc_memory, view.data(), view.size()))
		return "the descriptor buffer holds other bytes than the kernel gave";
	if (sim::thread_count() != total - 1)
		return format("%d threads for %d images", sim::thread_count(), total);
	for (int k = 1; k < total; k++) {
		u32 start = word_at(view, 8 + 24 * k + 16), end = word_at(view, 8 + 24 * k + 20);
		vm_file *f = &::initdata.memfile[k];
		if (f->inode.i_addr != start || f->length != end - start || f->pager != &default_file_pager)
			return format("object %d does not describe image 0x%x - 0x%x", k, start, end);
		tcb *t = find_task(k);
		const sim::thread_state *th = sim::thread(k);
		if (!t || !th || !th->running || th->pc != TASK_IMAGE_BASE || th->sp != TASK_START_SP)
			return format("task %d was not started", k);
		// The oldest region is the image.
		vm_area *v = list_entry(t->vm_area_list.prev, &vm_area::list);
		task_region image = task_regions(pages_of(end - start))[0];
		if (v->pfn_start != image.start >> PAGE_SHIFT || v->pfn_end != image.end() >> PAGE_SHIFT ||
		    v->owner != f)
			return format("task %d's image region does not cover its image", k);
	}
	if (membank[0].end != c.map.pfn_end * PAGE)
		return "the bank does not end where the page map does";
	auto grants = sim::calls_named(OP_KMEM_GRANT);
	if (grants.size() != 1 || grants[0].args[1] != 256)
		return "the kernel was not granted its 256 pages once";
	std::string err = validate::page_allocator(membank[0].free, membank[0].end);
	return err.empty() ? "" : "allocator: " + err;
}

std::string check_fatal()
{
	if (sim::thread_count() != 0 || !sim::calls_named(OP_KMEM_GRANT).empty())
		return "start-up failed after it had granted memory or made threads";
	std::string c = sim::console(), tail = wire(FATAL_LINE);
	if (c.size() < tail.size() || c.compare(c.size() - tail.size(), tail.size(), tail))
		return "start-up failed without the FATAL line last";
	return "";
}

[[noreturn]] void child(const boot_case &c)
{
	sim::reset();
	sim::set_page_map(c.map);
	sim::set_bootdesc(c.bytes.data(), (int)c.bytes.size());
	sim::set_bootdesc_size(c.size);
	memset(bootdesc_memory, POISON, sizeof bootdesc_memory);
	int r = initialise();
	std::string why = r == 0 ? check_clean(c) : check_fatal();
	std::string con = sim::console();
	fwrite(con.data(), 1, con.size(), stderr);
	if (!why.empty()) {
		fprintf(stderr, "\ninconsistent: %s\n", why.c_str());
		_exit(EXIT_INCONSISTENT);
	}
	_exit(r == 0 ? EXIT_CLEAN : EXIT_FATAL);
}

// ---- in the parent ----

std::string describe(const boot_case &c)
{
	u32 used = 0, last = 0;
	for (u32 f = 0; f < PAGE_MAP_FRAMES; f++)
		if (frame_used(&c.map, f)) {
			used++;
			last = f;
		}
	std::string s = format("page map 0x%x - 0x%x, %u frames used, the last 0x%x; size %d; bytes:",
			       c.map.pfn_start, c.map.pfn_end, used, last, c.size);
	for (size_t i = 0; i < c.bytes.size(); i += 4)
		s += format(i % 24 == 8 ? " |%08x" : " %08x", word_at(buffer_view(c), i));
	return s;
}

// Runs the case in a child; "" when it ended as expected.
std::string run_case(const boot_case &c, end_kind *got)
{
	expected_end want = expected(c);
	int fds[2];
	if (pipe(fds))
		return "no pipe";
	fflush(stdout);
	fflush(stderr);
	pid_t pid = fork();
	if (pid < 0)
		return "no fork";
	if (pid == 0) {
		dup2(fds[1], 2);
		close(fds[0]);
		close(fds[1]);
		child(c);
	}
	close(fds[1]);
	std::string err;
	char buf[65536];
	for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
		err.append(buf, n);
	close(fds[0]);
	int status;
	waitpid(pid, &status, 0);

	std::string tail = err.substr(err.size() > 600 ? err.size() - 600 : 0);
	if (WIFSIGNALED(status)) {
		if (WTERMSIG(status) != SIGABRT || err.find("BUG in file: ") == std::string::npos)
			return format("killed by signal %d; ", WTERMSIG(status)) + "stderr ends:\n" + tail;
		*got = BUG_REPORT;
	} else if (WEXITSTATUS(status) == EXIT_CLEAN || WEXITSTATUS(status) == EXIT_FATAL) {
		*got = WEXITSTATUS(status) == EXIT_CLEAN ? CLEAN : FATAL;
	} else {
		return format("exit %d; stderr ends:\n", WEXITSTATUS(status)) + tail;
	}

	if (*got != want.kind)
		return std::string("ended in ") + END_NAME[*got] + ", expected " + END_NAME[want.kind] +
		       (want.text.empty() ? "" : ": " + want.text) + "\nstderr ends:\n" + tail;
	if (want.kind == FATAL) {
		std::string line = wire(want.text + FATAL_LINE);
		if (err.size() < line.size() || err.compare(err.size() - line.size(), line.size(), line))
			return "expected the FATAL line after " + want.text + "stderr ends:\n" + tail;
	}
	if (want.kind == BUG_REPORT && err.find(want.text) == std::string::npos)
		return "expected " + want.text + "\nstderr ends:\n" + tail;
	return "";
}

struct generator {
	std::mt19937 rng;
	explicit generator(u32 seed) : rng(seed) {}

	u32 below(u32 n) { return n ? rng() % n : 0; }
	bool chance(u32 percent) { return below(100) < percent; }
	template <class T, size_t N>
	T pick(const T (&v)[N])
	{
		return v[below(N)];
	}

	void set(page_bitmap &m, u32 f) { m.map[f / 32] |= 1u << (f % 32); }

	page_bitmap page_map(u32 *used_prefix)
	{
		page_bitmap m{};
		m.pfn_start = chance(92) ? 0 : pick<u32>({1u, 0x228u, below(40000), 0xffffffffu});
		switch (below(10)) {
		case 0: m.pfn_end = below(10); break;
		case 1:
		case 2: m.pfn_end = 0x228 + below(600); break;
		case 3:
		case 4:
		case 5: m.pfn_end = 1000 + below(PAGE_MAP_FRAMES - 999); break;
		case 6: m.pfn_end = PAGE_MAP_FRAMES; break;
		case 7: m.pfn_end = PAGE_MAP_FRAMES + 1 + below(8); break;
		case 8:
			m.pfn_end = pick<u32>({0x100000u, 0x7fffffffu, 0xffffffffu, PAGE_MAP_FRAMES - 1});
			break;
		default: m.pfn_end = 300 + below(300); break;
		}
		u32 limit = std::min<u32>(m.pfn_end, PAGE_MAP_FRAMES);
		u32 used;
		switch (below(10)) {
		case 0: used = 0; break;
		case 1: used = 1 + below(8); break;
		case 7: used = limit > 4 ? limit - below(4) : limit; break;
		case 8: used = PAGE_MAP_FRAMES; break;
		case 9: used = below(limit + 5); break;
		default: used = 0x100 + below(0x300); break;
		}
		used = std::min<u32>(used, PAGE_MAP_FRAMES);
		for (u32 f = 0; f < used; f++)
			set(m, f);
		if (chance(20))
			for (u32 n = 1 + below(64); n; n--)
				set(m, below(PAGE_MAP_FRAMES));
		if (chance(5)) {
			// Many short runs: a long listing on the console.
			u32 from = below(PAGE_MAP_FRAMES);
			for (u32 f = from; f < PAGE_MAP_FRAMES && f < from + 4000; f += 2)
				set(m, f);
		}
		*used_prefix = used;
		return m;
	}

	// An image's physical range: mostly sound, in the used frames, else
	// unaligned, in frame 0, wrapping, past memory or ending at its end.
	std::pair<u32, u32> image_range(u32 used, u32 pfn_end)
	{
		u32 top = std::min<u32>(pfn_end, PAGE_MAP_FRAMES) * PAGE;
		u32 start, end;
		switch (below(10)) {
		case 6:
			start = below(std::max<u32>(top / PAGE, 1)) * PAGE;
			end = start + below(top - std::min(start, top) + 3);
			break;
		case 7:
			start = below(0x300000);
			end = start + below(0x4000);
			break;
		case 8:
			start = 0xfffff000u - below(4) * PAGE;
			end = start + below(0x3000);
			break;
		case 9:
			start = (1 + below(std::max<u32>(used, 2))) * PAGE;
			end = top + below(2);
			break;
		default:
			start = (1 + below(std::max<u32>(used, 2) - 1)) * PAGE;
			end = start + below(6 * PAGE);
			break;
		}
		return {start, end};
	}

	// A board whose allocator range is `range` pages above `used` frames.
	static u32 frames_leaving(u32 used, u32 range)
	{
		for (u32 total = used + 1; total < PAGE_MAP_FRAMES; total++)
			if (total >= used + pages_of(total * sizeof(page)) + range)
				return total;
		return PAGE_MAP_FRAMES;
	}

	// Sound boot data, whose memory may still be too small for start-up,
	// sometimes by a page or two.
	boot_case make_sound()
	{
		boot_case c;
		u32 used = 0x100 + below(0x300);
		const u32 least = range_leaving(0);
		const u32 near[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, least - 1, least, least + 1};
		u32 frames = chance(50) ? frames_leaving(used, near[below(std::size(near))])
					: frames_leaving(used, least + below(PAGE_MAP_FRAMES));
		c.map = pagerd_test::page_map(used, frames);
		int n = 1 + below(BOOTDESC_MAX_IMAGES);
		c.bytes.assign(8 + 24 * n, 0);
		for (int i = 0; i < n; i++) {
			u32 start = (1 + below(used - 1)) * PAGE, end = start + below(6 * PAGE);
			memcpy(&c.bytes[8 + 24 * i + 16], &start, 4);
			memcpy(&c.bytes[8 + 24 * i + 20], &end, 4);
		}
		memcpy(&c.bytes[4], &n, 4);
		c.size = (int)c.bytes.size();
		return c;
	}

	boot_case make()
	{
		if (chance(40))
			return make_sound();
		boot_case c;
		u32 used;
		c.map = page_map(&used);
		int n = below(BOOTDESC_MAX_IMAGES + 1);
		c.bytes.assign(8 + 24 * n, 0);
		for (auto &b : c.bytes)
			b = (u8)rng();
		for (int i = 0; i < n; i++) {
			auto [start, end] = image_range(used, c.map.pfn_end);
			memcpy(&c.bytes[8 + 24 * i + 16], &start, 4);
			memcpy(&c.bytes[8 + 24 * i + 20], &end, 4);
		}
		s32 total = chance(70) ? n : pick<s32>({-1, 0, n + 1, 6, INT_MAX, INT_MIN, (s32)rng()});
		memcpy(&c.bytes[4], &total, 4);
		if (chance(10))
			c.bytes.resize(below(c.bytes.size() + 1));
		c.size = chance(75) ? (int)c.bytes.size()
				    : pick<int>({128, 129, 127, 104, 152, -1, 0, 4, 7, 8, INT_MIN,
						 INT_MIN + 5, INT_MAX, (int)below(300) - 50});
		return c;
	}
};

TEST(pagerd_random, boot_data_ends_cleanly_fatal_or_in_bug)
{
	long per_seed = pagerd_random::boot_cases_per_seed();
	std::vector<u32> seeds = pagerd_random::seeds(1, 24);
	int ends[3] = {};
	for (u32 seed : seeds) {
		generator g(seed);
		for (long i = 0; i < per_seed; i++) {
			boot_case c = g.make();
			end_kind got = CLEAN;
			std::string err = run_case(c, &got);
			ASSERT_EQ(err, "") << "seed " << seed << " case " << i << ": " << describe(c);
			ends[got]++;
		}
	}
	printf("boot data: %zu seeds, %d clean start-ups, %d FATAL, %d BUG reports\n", seeds.size(),
	       ends[CLEAN], ends[FATAL], ends[BUG_REPORT]);
	if (seeds.size() > 1) {
		for (int k : ends)
			EXPECT_GT(k, 0);
	}
}

} // namespace
