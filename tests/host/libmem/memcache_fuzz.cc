// Operation-stream fuzzing of the memory cache. Each seed builds caches of
// random block and slot sizes (aligned or not) in blocks of exactly their
// size on the host heap, so that AddressSanitizer sees any byte written
// outside, and runs a random stream of alloc, zalloc, free and bad frees
// (misaligned, below slot 0, at or past the end, in the left-over tail,
// double) against a model of the slots in use. After every operation the
// header and the whole bitmap are compared with the model; every slot is
// pattern-filled when handed out and checked when freed.
//
// Seeds 1 to 24; a step is one operation (Q7_FUZZ_COUNT steps per seed,
// Q7_FUZZ_SEED one seed alone; see seeded.h). Longer run, and the
// replay of a seed a failure names:
//   Q7_FUZZ_COUNT=200000 ./libmem_fuzz_test --gtest_filter='memcache*'
//   Q7_FUZZ_SEED=<seed> ./libmem_fuzz_test --gtest_filter='memcache*'
#include "alloc_fuzz.h"

#include <memcache/memcache.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int H = sizeof(mem_cache);

const char *const NOT_OURS = "Error: This address doesn't belong to this cache.\n\r";
const char *const MISALIGNED =
	"Error: This address is not aligned on a predefined structure address in this cache.\n\r";
const char *const ALREADY_FREE =
	"Error: Anomaly in cache occupied state:\n\rTrying to free already free structure.\n\r";
const char *const TOO_SMALL = "Cache too small for given struct_size\n\r";

// What mem_cache_init must make of a block: slot count and slot 0, or
// total < 0 for a rejected block.
struct layout {
	int total = -1;
	int bwords = 0;
	unsigned long slot0 = 0;
};

layout expected_layout(unsigned long start, int cache_size, int size, bool aligned)
{
	layout l;
	if (cache_size - H < size)
		return l;
	int n = (cache_size - H) / size;
	l.bwords = n / 32 + (n % 32 != 0);
	int bsize = 4 * l.bwords;
	int total = n - (bsize / size + 1);
	if (total <= 0 || cache_size - H - bsize <= 0)
		return l;
	l.slot0 = start + H + bsize;
	if (aligned) {
		unsigned long a = (l.slot0 + size - 1) & (0ul - (unsigned long)size);
		if (a != l.slot0)
			total--;
		l.slot0 = a;
	}
	l.total = total;
	return l;
}

struct cache_fuzz : fuzz::fault_log {
	std::mt19937_64 rng;
	model::phases phase;
	fuzz::fill_level fill;
	unsigned long long bad_frees = 0, rejected = 0, fills = 0;

	// The cache under test and its model.
	u8 *block = nullptr;
	int cache_size = 0, size = 0;
	mem_cache *c = nullptr;
	layout want;
	std::vector<u32> bits;		      // the bitmap as it must be
	std::vector<model::pattern> patterns; // per slot, while in use
	int held = 0;

	explicit cache_fuzz(unsigned long long seed) : rng(seed) {}
	~cache_fuzz() { free(block); }

	bool in_use(int i) const { return bits[i / 32] >> (i % 32) & 1; }
	void flip(int i) { bits[i / 32] ^= 1u << (i % 32); }
	unsigned long slot(int i) const { return want.slot0 + (unsigned long)i * size; }

	// The header and every bitmap word against the model.
	bool valid()
	{
		if (!check(c->list.next == &c->list && c->list.prev == &c->list, "list link changed") ||
		    !check(c->total == want.total && c->start == want.slot0 &&
				   c->end == (unsigned long)block + cache_size &&
				   c->struct_size == (unsigned long)size && c->bitmap == (u32 *)(block + H),
			   "header fields changed") ||
		    !check(c->free == want.total - held, "free is " + std::to_string(c->free) +
								 ", expected " +
								 std::to_string(want.total - held)))
			return false;
		for (int w = 0; w < want.bwords; w++)
			if (!check(c->bitmap[w] == bits[w], "bitmap word " + std::to_string(w) + " wrong"))
				return false;
		return true;
	}

	// A new cache of random shape; rejected shapes are checked and redrawn.
	bool make_cache()
	{
		for (;;) {
			free(block);
			bool aligned = rng() % 3 == 0;
			size = aligned ? 1 << (rng() % 8) : 1 + (int)(rng() % (rng() % 4 ? 48 : 200));
			cache_size = H + (int)(rng() % (rng() % 4 ? 1024 : 4096));
			block = (u8 *)malloc(cache_size);
			memset(block, 0x5a, cache_size);
			want = expected_layout((unsigned long)block, cache_size, size, aligned);
			size_t mark = fuzz::console_mark();
			c = mem_cache_init(block, cache_size, size, aligned);
			if (want.total < 0) {
				std::vector<u8> untouched(cache_size, 0x5a);
				if (!check(!c && fuzz::console_since(mark) == TOO_SMALL &&
						   !memcmp(block, untouched.data(), cache_size),
					   "block of " + std::to_string(cache_size) + " bytes, slots of " +
						   std::to_string(size) + ": not rejected as too small"))
					return false;
				rejected++;
				continue;
			}
			if (!check(c == (mem_cache *)block, "cache of " + std::to_string(cache_size) +
								    " bytes, slots of " +
								    std::to_string(size) + " not built"))
				return false;
			bits.assign(want.bwords, 0);
			patterns.assign(want.total, {});
			held = 0;
			if (!valid())
				return false;
			if (want.total >= 4)
				return true;
			rejected++; // too few slots to fill by halves
		}
	}

	void alloc()
	{
		int i = 0;
		while (i < want.total && in_use(i))
			i++;
		bool zero = rng() % 4 == 0;
		void *got = zero ? mem_cache_zalloc(c) : mem_cache_alloc(c);
		if (i == want.total) {
			if (check(!got, "allocation from a full cache succeeded")) {
				phase.full();
				fills++;
			}
			return;
		}
		if (!check(got == (void *)slot(i), "allocation gave " + fuzz::hex((u8 *)&got, 4) +
							   ", expected slot " + std::to_string(i)))
			return;
		if (zero)
			for (int b = 0; b < size; b++)
				if (!check(((u8 *)got)[b] == 0, "zalloc left a byte set"))
					return;
		flip(i);
		held++;
		patterns[i] = model::next_pattern(rng);
		model::paint((u8 *)got, size, patterns[i]);
	}

	void free_one()
	{
		int i;
		do
			i = (int)(rng() % want.total);
		while (!in_use(i));
		check(model::intact((u8 *)slot(i), size, patterns[i]),
		      "slot " + std::to_string(i) + " overwritten while in use");
		check(mem_cache_free(c, (void *)slot(i)) == 0, "free of slot in use refused");
		flip(i);
		held--;
	}

	// An address that is no slot in use, with the message it must earn.
	void bad_free()
	{
		unsigned long addr;
		const char *msg;
		unsigned long tail = ((unsigned long)block + cache_size - want.slot0) / size;
		switch (rng() % 5) {
		case 0:
			if (size == 1 || held == 0)
				return;
			addr = slot((int)(rng() % want.total)) + 1 + rng() % (size - 1);
			msg = MISALIGNED;
			break;
		case 1:
			addr = want.slot0 - 1 - rng() % (want.slot0 - (unsigned long)block + 64);
			msg = NOT_OURS;
			break;
		case 2:
			addr = rng() % 8 ? c->end + rng() % 64 : 0xfffffffful;
			msg = NOT_OURS;
			break;
		case 3:
			if (held == want.total)
				return;
			do
				addr = (unsigned long)(rng() % want.total);
			while (in_use((int)addr));
			addr = slot((int)addr);
			msg = ALREADY_FREE;
			break;
		default:
			// The left-over tail: slot-sized steps whose bits are never set.
			if (tail <= (unsigned long)want.total)
				return;
			addr = slot(want.total + (int)(rng() % (tail - want.total)));
			msg = ALREADY_FREE;
			break;
		}
		size_t mark = fuzz::console_mark();
		int r = mem_cache_free(c, (void *)addr);
		check(r == -1 && fuzz::console_since(mark) == msg,
		      "bad free of offset " + std::to_string((long)(addr - want.slot0)) + " gave " +
			      std::to_string(r) + " \"" + fuzz::escape(fuzz::console_since(mark)) +
			      "\", expected -1 \"" + fuzz::escape(msg) + "\"");
		bad_frees++;
	}

	void run(unsigned long long ops)
	{
		if (!make_cache())
			return;
		for (op = 0; op < ops && fault.empty(); op++) {
			// The UART model records every byte; keep its log short.
			if (fuzz::console_mark() > 1 << 16)
				sim::reset();
			if (rng() % 10 == 0)
				bad_free();
			else if (phase.want_alloc(rng, held))
				alloc();
			else
				free_one();
			if (fault.empty())
				valid();
			fill.note(held, want.total);
			// A fresh cache after every few sweeps, to meet many shapes.
			if (phase.fills >= 3 && held == 0) {
				phase.fills = 0;
				if (!make_cache())
					return;
			}
		}
	}
};

TEST(memcache_fuzz, random_streams_keep_slots_and_bitmap_in_step)
{
	fuzz::alloc_run run(20000);
	unsigned long long ops = 0, bad = 0, rejected = 0, fills = 0;
	sim::reset();
	for (unsigned long long s : run.seeds) {
		cache_fuzz f(s);
		f.run(run.ops);
		if (!fuzz::passed(f, s))
			break;
		EXPECT_EQ(f.fill.max_percent, 100u) << "seed " << s << " never filled a cache";
		ops += f.op;
		bad += f.bad_frees;
		rejected += f.rejected;
		fills += f.fills;
	}
	printf("memcache: %llu operations over %llu seeds (%llu bad frees), %llu fills to 100%%, "
	       "%llu block shapes rejected or too small\n",
	       ops, (unsigned long long)run.seeds.size(), bad, fills, rejected);
}

} // namespace
