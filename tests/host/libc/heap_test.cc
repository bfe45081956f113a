// The heap behind malloc, on an arena of host memory whose pages exist only
// below the end the heap asked for (the rest is inaccessible, so a block
// reaching past the end, or a page given back and still used, faults under
// the sanitizers). A seeded random stream of calls runs against a model of
// the live blocks: every block aligned, inside the arena, apart from every
// other, holding the bytes last stored in it (across realloc too); every
// so often the chunks are walked and checked against their boundary tags
// and free lists. At the end every block is freed: the arena is one free
// top again and its pages above the trim threshold are given back. A step
// is one heap call. The bad pointers free and realloc must refuse are a
// table of their own.
#include "q7c.h"

#include "../../../libs/c/userspace/heap.h"

#include <gtest/gtest.h>
#include <seeded.h>
#include <sys/mman.h>

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>

extern "C" {
void *q7c_calloc(size_t nmemb, size_t size);
}

namespace {

constexpr unsigned long ARENA = 64u << 20;
constexpr unsigned long PAGE = 4096;

struct bad_call {
	std::string what;
	void *ptr;
};

// The test's arena and what the heap asked of it.
struct arena {
	q7_heap heap{};
	unsigned long peak_end = 0;
	bool refuse = false; // the next move_end requests are refused
	int moves = 0;
	std::vector<bad_call> bad;
};
arena *the_arena;

bool move_end(q7_heap *h, unsigned long end)
{
	arena &a = *the_arena;
	EXPECT_EQ(end % PAGE, 0u);
	EXPECT_GE(end, h->base);
	EXPECT_LE(end, h->limit);
	if (a.refuse)
		return false;
	a.moves++;
	if (end > h->end) {
		EXPECT_EQ(mprotect((void *)h->end, end - h->end, PROT_READ | PROT_WRITE), 0);
	} else {
		// Given back: the pager's fresh pages read as zero again.
		EXPECT_EQ(madvise((void *)end, h->end - end, MADV_DONTNEED), 0);
		EXPECT_EQ(mprotect((void *)end, h->end - end, PROT_NONE), 0);
	}
	if (end > a.peak_end)
		a.peak_end = end;
	return true;
}

void record_bad(const char *what, void *ptr)
{
	the_arena->bad.push_back({what, ptr});
}

class heap : public ::testing::Test {
protected:
	arena a;
	void *mem = nullptr;

	// A fresh arena; the cases that need several call it again.
	void SetUp() override
	{
		TearDown();
		a = arena{};
		mem = mmap(nullptr, ARENA, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
		ASSERT_NE(mem, MAP_FAILED);
		const unsigned long base = (unsigned long)mem;
		a.heap = {{}, 0, base, base + ARENA, base, base, move_end, record_bad, 0, {}, {}};
		the_arena = &a;
	}
	void TearDown() override
	{
		if (mem)
			munmap(mem, ARENA);
		mem = nullptr;
	}

	q7_heap *h()
	{
		return &a.heap;
	}
};

// The chunks from base to top, checked against their tags: sizes, flags,
// footers and list membership agree; no two free chunks meet, and none
// meets the top. Returns the number of free chunks.
int walk(q7_heap *h)
{
	int free_chunks = 0, listed = 0;
	bool prev_free = false;
	u32 prev_size = 0;
	unsigned long c = h->base;
	while (c < h->top) {
		heap_chunk *k = (heap_chunk *)c;
		const u32 size = k->size & ~7u;
		const bool in_use = k->size & 1;
		EXPECT_GE(size, HEAP_MIN_CHUNK) << "chunk at " << std::hex << c;
		EXPECT_EQ(size % 8, 0u);
		EXPECT_LE(c + size, h->top);
		if (size < HEAP_MIN_CHUNK || c + size > h->top)
			return -1;
		EXPECT_EQ(!(k->size & 2), prev_free) << "prev flag of " << std::hex << c;
		if (prev_free) {
			EXPECT_EQ(k->prev_size, prev_size);
		}
		if (!in_use) {
			EXPECT_FALSE(prev_free) << "two free chunks meet at " << std::hex << c;
			free_chunks++;
		}
		prev_free = !in_use;
		prev_size = size;
		c += size;
	}
	EXPECT_EQ(c, h->top);
	EXPECT_FALSE(prev_free) << "a free chunk meets the top";
	for (int fl = 0; fl < HEAP_FL_COUNT; fl++)
		for (int sl = 0; sl < HEAP_SL_COUNT; sl++) {
			const bool bit = (h->sl_bitmap[fl] >> sl) & 1;
			EXPECT_EQ(bit, h->lists[fl][sl] != nullptr);
			for (heap_chunk *k = h->lists[fl][sl]; k; k = k->next) {
				EXPECT_FALSE(k->size & 1) << "a listed chunk in use";
				listed++;
			}
		}
	EXPECT_EQ(listed, free_chunks);
	return free_chunks;
}

struct live {
	size_t size;
	u8 seed;
};

void fill(void *p, size_t n, u8 seed)
{
	for (size_t i = 0; i < n; i++)
		((u8 *)p)[i] = (u8)(seed + i * 7);
}

bool holds(const void *p, size_t n, u8 seed)
{
	for (size_t i = 0; i < n; i++)
		if (((const u8 *)p)[i] != (u8)(seed + i * 7))
			return false;
	return true;
}

// Sizes log-uniform from 1 byte to 64 KiB, now and then up to 1 MiB.
size_t random_size(std::mt19937 &rng)
{
	const int bits = (int)(rng() % (rng() % 8 ? 17 : 21));
	return 1 + (rng() & ((1u << bits) - 1));
}

TEST_F(heap, random_stream_against_a_model)
{
	for (uint64_t seed : seeded::seeds(1, 4)) {
		SCOPED_TRACE("seed " + std::to_string(seed));
		SetUp();
		std::mt19937 rng((unsigned)seed);
		std::map<unsigned long, live> blocks;
		u8 next_seed = 1;
		auto overlaps = [&](unsigned long p, size_t n) {
			auto after = blocks.lower_bound(p);
			if (after != blocks.end() && after->first < p + n)
				return true;
			if (after != blocks.begin()) {
				auto before = std::prev(after);
				if (before->first + before->second.size > p)
					return true;
			}
			return false;
		};
		auto take = [&](void *p, size_t n, size_t align) {
			const unsigned long at = (unsigned long)p;
			ASSERT_EQ(at % align, 0u) << n << " bytes";
			ASSERT_GE(at, h()->base);
			ASSERT_LE(at + n, h()->end);
			ASSERT_GE(heap_usable_size(p), n);
			ASSERT_FALSE(overlaps(at, n)) << n << " bytes at " << std::hex << at;
			const u8 s = next_seed++;
			fill(p, n, s);
			blocks[at] = {n, s};
		};
		auto pick = [&]() {
			auto it = blocks.begin();
			std::advance(it, rng() % blocks.size());
			return it;
		};
		const uint64_t steps = seeded::steps(20000);
		for (uint64_t i = 0; i < steps && !HasFatalFailure(); i++) {
			// Past 1000 live blocks only frees and reallocs, so that the
			// live bytes stay well inside the arena however long the run.
			const unsigned op = blocks.size() < 1000 ? rng() % 16 : 7 + rng() % 9;
			if (op < 6 || blocks.empty()) {
				const size_t n = random_size(rng);
				void *p = heap_malloc(h(), n);
				ASSERT_NE(p, nullptr);
				take(p, n, 8);
			} else if (op < 7) {
				const size_t align = (size_t)16 << (rng() % 9);
				const size_t n = random_size(rng);
				void *p = heap_memalign(h(), align, n);
				ASSERT_NE(p, nullptr);
				take(p, n, align);
			} else if (op < 12) {
				auto it = pick();
				ASSERT_TRUE(holds((void *)it->first, it->second.size, it->second.seed));
				void *p = (void *)it->first;
				blocks.erase(it);
				heap_free(h(), p);
				// At once again: a double free nothing could have hidden.
				if (rng() % 8 == 0) {
					heap_free(h(), p);
					ASSERT_EQ(a.bad.size(), 1u);
					EXPECT_EQ(a.bad[0].ptr, p);
					a.bad.clear();
				}
			} else {
				auto it = pick();
				const live was = it->second;
				void *old = (void *)it->first;
				blocks.erase(it);
				const size_t n = rng() % 4 ? random_size(rng) : was.size / 2 + 1;
				void *p = heap_realloc(h(), old, n);
				ASSERT_NE(p, nullptr);
				const size_t kept = n < was.size ? n : was.size;
				ASSERT_TRUE(holds(p, kept, was.seed)) << "realloc of " << was.size << " to " << n;
				take(p, n, 8);
			}
			ASSERT_TRUE(a.bad.empty());
			if (i % 1000 == 0) {
				ASSERT_GE(walk(h()), 0);
			}
		}
		for (auto &[at, b] : blocks) {
			ASSERT_TRUE(holds((void *)at, b.size, b.seed));
			heap_free(h(), (void *)at);
		}
		// Everything freed is one top again once the cache of small
		// chunks is flushed, reusable whole, and the pages above the trim
		// threshold went back; the cache held no more than its bound.
		EXPECT_LE(h()->cache_pushes, (u32)HEAP_CACHE_CHUNKS);
		heap_flush(h());
		EXPECT_EQ(h()->cache_pushes, 0u);
		EXPECT_EQ(walk(h()), 0);
		EXPECT_EQ(h()->top, h()->base);
		EXPECT_EQ(h()->fl_bitmap, 0u);
		EXPECT_LE(h()->end - h()->base, HEAP_TRIM_BYTES + PAGE);
		EXPECT_GT(a.peak_end - h()->base, 4 * HEAP_TRIM_BYTES);
		EXPECT_TRUE(a.bad.empty());
		TearDown();
	}
}

// free and realloc of pointers the heap never handed out or has had back:
// each reported once with its pointer, the heap left as it was.
TEST_F(heap, bad_pointers_are_reported_and_change_nothing)
{
	int on_stack;
	struct bad_case {
		const char *name;
		std::function<void *(q7_heap *)> make; // sets up and returns the bad pointer
	};
	const bad_case cases[] = {
		{"not in the heap", [&](q7_heap *) { return (void *)&on_stack; }},
		{"below the heap's first block", [](q7_heap *h) { return (void *)h->base; }},
		{"misaligned", [](q7_heap *h) { return (void *)((char *)heap_malloc(h, 40) + 4); }},
		{"the top itself", [](q7_heap *h) {
			 heap_malloc(h, 40);
			 return (void *)h->top;
		 }},
		{"past the last block", [](q7_heap *h) {
			 heap_malloc(h, 40);
			 return (void *)(h->top + 8);
		 }},
		{"freed, in a list", [](q7_heap *h) {
			 void *p = heap_malloc(h, 100);
			 heap_malloc(h, 8);
			 heap_free(h, p);
			 return p;
		 }},
		{"freed, joined to the block below", [](q7_heap *h) {
			 void *a = heap_malloc(h, 100), *b = heap_malloc(h, 100);
			 heap_malloc(h, 8);
			 heap_free(h, a);
			 heap_free(h, b);
			 return b;
		 }},
		{"freed, joined to the top", [](q7_heap *h) {
			 heap_malloc(h, 8);
			 void *p = heap_malloc(h, 300);
			 heap_free(h, p);
			 return p;
		 }},
	};
	for (const bad_case &c : cases)
		for (const char *call : {"free", "realloc"}) {
			SCOPED_TRACE(std::string(c.name) + ", " + call);
			SetUp();
			void *bad = c.make(h());
			const q7_heap before = *h();
			const int free_before = walk(h());
			if (std::string(call) == "free")
				heap_free(h(), bad);
			else
				EXPECT_EQ(heap_realloc(h(), bad, 64), nullptr);
			ASSERT_EQ(a.bad.size(), 1u);
			EXPECT_EQ(a.bad[0].what, call);
			EXPECT_EQ(a.bad[0].ptr, bad);
			EXPECT_EQ(memcmp(&before, h(), sizeof before), 0);
			EXPECT_EQ(walk(h()), free_before);
			TearDown();
		}
}

TEST_F(heap, requests_the_heap_cannot_meet_give_null)
{
	EXPECT_EQ(heap_malloc(h(), ARENA), nullptr);  // past the limit
	EXPECT_EQ(heap_malloc(h(), (size_t)-1), nullptr);  // a size that would wrap
	EXPECT_EQ(heap_memalign(h(), 48, 16), nullptr); // no power of two
	EXPECT_EQ(heap_memalign(h(), (size_t)1 << 31, 16), nullptr);
	EXPECT_EQ(q7c_calloc((size_t)1 << 16, (size_t)1 << 16), nullptr); // nmemb * size wraps
	EXPECT_EQ(q7c_calloc(3, (size_t)-1 / 2), nullptr);
	// Refused by the pager: null, and the heap as it was; granted later.
	a.refuse = true;
	EXPECT_EQ(heap_malloc(h(), 100), nullptr);
	EXPECT_EQ(h()->end, h()->base);
	a.refuse = false;
	void *p = heap_malloc(h(), 100);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(heap_malloc(h(), ARENA - 64), nullptr); // with the block, past the limit
	heap_free(h(), p);
	heap_flush(h());
	EXPECT_EQ(walk(h()), 0);
	EXPECT_TRUE(a.bad.empty());
}

// A pair of malloc and free near the top moves the end once, not each time:
// the growth step keeps the pager out of a loop of small blocks.
TEST_F(heap, a_loop_of_small_blocks_asks_the_pager_once)
{
	for (int i = 0; i < 1000; i++) {
		void *p = heap_malloc(h(), 16 + i % 240);
		ASSERT_NE(p, nullptr);
		heap_free(h(), p);
	}
	EXPECT_EQ(a.moves, 1);
	EXPECT_EQ(h()->top, h()->base);
}

} // namespace

namespace {

// Small blocks freed below the top wait in the cache, uncoalesced; a
// request the heap would have to grow for takes them back first.
TEST_F(heap, a_full_heap_serves_from_its_cache_before_growing)
{
	h()->limit = h()->base + 64 * 1024;
	std::vector<void *> blocks;
	while (void *p = heap_malloc(h(), 200))
		blocks.push_back(p);
	ASSERT_GT(blocks.size(), 17u);
	constexpr int FREED = 16;
	for (int i = 0; i < FREED; i++)
		heap_free(h(), blocks[i]);
	EXPECT_EQ(h()->cache_pushes, (u32)FREED);
	EXPECT_EQ(heap_malloc(h(), 200), blocks[FREED - 1]) << "the last one freed comes back first";
	heap_free(h(), blocks[FREED - 1]);
	void *big = heap_malloc(h(), 3000);
	EXPECT_EQ(big, blocks[0]);
	EXPECT_EQ(h()->cache_pushes, 0u);
	EXPECT_GE(walk(h()), 0);
	EXPECT_TRUE(a.bad.empty());
}

} // namespace
