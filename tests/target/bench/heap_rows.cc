// The heap rows: malloc and free against newlib's, a seeded trace of heap
// calls against newlib's (instructions and the most heap pages each took),
// a read of the clock, and the end of a task holding many heap pages, per
// page its pager gives back.
//
// Both heaps get their memory from the pager alike: newlib's sbrk hands out
// an arena that this task takes from its own heap before the trace (anonymous pages,
// each faulted in on first touch), and the system's heap grows above it.
// The counter counts every instruction of the board, so the system's rows
// include its heap requests to the pager, the pager's turns for them and
// the faults on fresh heap pages, and newlib's its faults.
#include "bench.h"
#include "newlib.h"

#include "../../../libs/c/userspace/heap.h"

#include <q7lib/arch/message.h>
#include <q7lib/arch/syscalls.h>
#include <stdlib.h>
#include <time.h>

namespace {

constexpr u32 NEWLIB_ARENA = 16u << 20;
constexpr q7id_t EXITER = 3; // tests/target/bench/exiter.cc
constexpr u32 EXITER_PAGES = 2048;

// The system heap's highest end, through its requests to the pager.
bool (*pager_move_end)(q7_heap *, unsigned long);
unsigned long peak_end;

bool watched_move_end(q7_heap *h, unsigned long end)
{
	if (end > peak_end)
		peak_end = end;
	return pager_move_end(h, end);
}

// A pair of malloc and free for each size from 16 to 256 bytes in steps of 16.
constexpr u32 PAIR_SIZES = 16;

template <class M, class F>
bool pairs(M m, F f)
{
	bool got = true;
	for (u32 s = 16; s <= 256; s += 16) {
		void *p = m(s);
		got = got && p;
		f(p);
	}
	return got;
}

// The trace: TRACE_OPS calls from one seed, on at most TRACE_LIVE live
// blocks of 8 bytes to 64 KiB, log-uniform: 45% malloc (a free when the
// slots are full), 40% free of a random live block, 15% realloc of one to a
// fresh size. Each block carries a tag in its first and last byte, checked
// before it is freed or moved.
constexpr u32 TRACE_OPS = 100000;
constexpr u32 TRACE_LIVE = 512;

struct trace_block {
	u8 *p;
	u32 size;
	u8 tag;
};
trace_block live[TRACE_LIVE];

struct trace_result {
	u32 nulls, bad_tags, checksum;
	bool operator==(const trace_result &) const = default;
};

template <class M, class F, class R>
trace_result trace(M m, F f, R r)
{
	trace_result res = {0, 0, 0};
	u32 n = 0, rng = 0x2545f491;
	auto next = [&] {
		rng ^= rng << 13;
		rng ^= rng >> 17;
		rng ^= rng << 5;
		return rng;
	};
	// A number below k from the top bits of a product: the board has no
	// divide instruction, and a software % would cost the driver more than
	// many of the heap calls it drives.
	auto below = [&](u32 k) { return (u32)(((u64)next() * k) >> 32); };
	auto size = [&] {
		const u32 e = 3 + below(13);
		return (1u << e) + (next() & ((1u << e) - 1));
	};
	auto tagged = [&](const trace_block &b) { return b.p[0] == b.tag && b.p[b.size - 1] == b.tag; };
	for (u32 i = 0; i < TRACE_OPS; i++) {
		const u32 op = below(100);
		if (n == 0 || (op < 45 && n < TRACE_LIVE)) {
			const u32 s = size();
			trace_block &b = live[n];
			b = {(u8 *)m(s), s, (u8)i};
			if (!b.p) {
				res.nulls++;
				continue;
			}
			n++;
			b.p[0] = b.p[b.size - 1] = b.tag;
			continue;
		}
		trace_block &b = live[below(n)];
		res.bad_tags += !tagged(b);
		res.checksum += b.size + b.tag;
		if (op < 85) {
			f(b.p);
			b = live[--n];
			continue;
		}
		const u32 s = size();
		u8 *p = (u8 *)r(b.p, s);
		if (!p) {
			res.nulls++;
			continue;
		}
		res.bad_tags += p[0] != b.tag;
		b = {p, s, (u8)i};
		p[0] = p[s - 1] = b.tag;
	}
	while (n)
		f(live[--n].p);
	return res;
}

void pair_row()
{
	bool ok_ours = false, ok_theirs = false;
	const u32 ours = bench::cost([&] { ok_ours = pairs(malloc, free); });
	const u32 theirs = bench::cost([&] { ok_theirs = pairs(nl_malloc, nl_free); });
	bench::row("malloc and free of 16 to 256 bytes, per pair", ours, theirs, PAIR_SIZES, ok_ours && ok_theirs);
}

void trace_rows()
{
	trace_result ours_res, theirs_res;
	const unsigned long start = __q7_heap.top;
	peak_end = __q7_heap.end;
	pager_move_end = __q7_heap.move_end;
	__q7_heap.move_end = watched_move_end;
	const u32 ours = bench::once([&] { ours_res = trace(malloc, free, realloc); });
	__q7_heap.move_end = pager_move_end;
	const u32 theirs_before = nl_sbrk_peak;
	const u32 theirs = bench::once([&] { theirs_res = trace(nl_malloc, nl_free, nl_realloc); });
	const bool same = ours_res == theirs_res && ours_res.nulls == 0 && ours_res.bad_tags == 0;
	bench::row("trace of 100,000 heap calls, 8 B to 64 KiB", ours, theirs, 1, same);
	const u32 ours_pages = (u32)((peak_end - start + PAGE_SIZE - 1) / PAGE_SIZE);
	const u32 theirs_pages = (nl_sbrk_peak - theirs_before + PAGE_SIZE - 1) / PAGE_SIZE;
	bench::row("trace of 100,000 heap calls: the most heap pages", ours_pages, theirs_pages, 1, same);
}

void clock_row()
{
	clock_t a = 0, b = 0;
	const u32 ours = bench::cost([&] { a = clock(); });
	b = clock();
	bench::row("clock(): one read of the clock", ours, 1, a > 0 && b >= a);
}

// The exiting task (thread 3) takes and touches EXITER_PAGES heap pages,
// says so, and waits for the word to exit; the row is from that word to
// the failed receive that tells this task it is stopped: the exit message,
// the pager's two lines and its stop, and both switches.
void exit_row()
{
	q7_ipc(EXITER, TID_NONE, IPC_TAG_PING);
	q7_ipc(TID_NONE, EXITER, 0);
	int result = 0;
	const u32 cost = bench::once([&] { result = q7_ipc(EXITER, EXITER, IPC_TAG_PING); });
	bench::row("exit of a task holding 2048 heap pages, per page given back", cost, EXITER_PAGES, result < 0);
}

} // namespace

namespace bench {

void heap_rows()
{
	// newlib's arena from here on; what its printf took before stays where
	// it is, in the glue's static arena.
	nl_sbrk_arena = (char *)malloc(NEWLIB_ARENA);
	nl_sbrk_arena_size = nl_sbrk_arena ? NEWLIB_ARENA : 0;
	trace_rows();
	pair_row();
	clock_row();
	exit_row();
}

} // namespace bench
