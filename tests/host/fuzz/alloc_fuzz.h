// Pieces shared by the allocator fuzzers: the run's seeds and length, the
// fill-and-drain rhythm that takes every run to full and back, pattern fills,
// the console text since a mark, and the per-run report.
#pragma once

#include "fuzz.h"

#include <gtest/gtest.h>
#include <sim/sim.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace fuzz {

// Q7_FUZZ_SEEDS seeds from Q7_FUZZ_SEED on, Q7_FUZZ_COUNT operations each.
struct alloc_run {
	unsigned long long first_seed, seeds, ops;

	explicit alloc_run(unsigned long long default_ops)
		: first_seed(env("Q7_FUZZ_SEED", 1)), seeds(env("Q7_FUZZ_SEEDS", 24)),
		  ops(env("Q7_FUZZ_COUNT", default_ops))
	{
	}
};

// Fills until the allocator refuses the smallest request, then drains until
// nothing is held, and again: every run sweeps from empty to full and back.
struct phases {
	bool filling = true;
	unsigned fills = 0;	// times the allocator was found full

	// Whether the next operation should allocate (mostly, while filling).
	bool want_alloc(std::mt19937_64 &rng, size_t held)
	{
		if (!filling && held == 0)
			filling = true;
		return held == 0 || rng() % 100 < (filling ? 80u : 20u);
	}
	void full()
	{
		fills++;
		filling = false;
	}
};

// The highest fill reached, as a per cent of what the allocator can hold.
struct fill_level {
	unsigned long long max_percent = 0;
	void note(unsigned long long held, unsigned long long capacity)
	{
		if (capacity && held * 100 / capacity > max_percent)
			max_percent = held * 100 / capacity;
	}
};

// A block's pattern: a tag word at its start, then one byte repeated.
struct pattern {
	u32 tag;
	u8 byte;
};

inline pattern next_pattern(std::mt19937_64 &rng)
{
	return {(u32)rng(), (u8)(1 + rng() % 255)};
}

inline void paint(u8 *p, size_t n, const pattern &pat)
{
	memset(p, pat.byte, n);
	memcpy(p, &pat.tag, n < 4 ? n : 4);
}

inline bool intact(const u8 *p, size_t n, const pattern &pat)
{
	size_t t = n < 4 ? n : 4;
	if (memcmp(p, &pat.tag, t))
		return false;
	for (size_t i = t; i < n; i++)
		if (p[i] != pat.byte)
			return false;
	return true;
}

// The first fault a run meets, with the operation that met it.
struct fault_log {
	std::string fault;
	unsigned long long op = 0;
	std::string where;	// the run's shape, for the report

	bool check(bool ok, const std::string &what)
	{
		if (!ok && fault.empty())
			fault = "operation " + std::to_string(op) + where + ": " + what;
		return ok;
	}
};

// Whether a seed's run met no fault; reports the fault and how to replay it.
inline bool passed(const fault_log &f, unsigned long long seed)
{
	EXPECT_EQ(f.fault, "") << "seed " << seed << " (Q7_FUZZ_SEED=" << seed << " Q7_FUZZ_SEEDS=1)";
	return f.fault.empty();
}

// The blocks a run holds: address -> length in units of `unit` bytes (what
// the validators take), each block's pattern, and the last addresses freed.
struct held_blocks {
	u32 unit;
	std::map<u32, u32> len;
	std::map<u32, pattern> patterns;
	std::vector<u32> freed;

	bool overlaps(u32 addr, u32 n) const
	{
		auto it = len.upper_bound(addr);
		if (it != len.end() && it->first < addr + n * unit)
			return true;
		return it != len.begin() && std::prev(it)->first + std::prev(it)->second * unit > addr;
	}
	// A held block chosen at random.
	std::map<u32, u32>::iterator pick(std::mt19937_64 &rng)
	{
		return std::next(len.begin(), rng() % len.size());
	}
	void add(u32 addr, u32 n, const pattern &pat)
	{
		len[addr] = n;
		patterns[addr] = pat;
	}
	void remove(std::map<u32, u32>::iterator b)
	{
		freed.push_back(b->first);
		if (freed.size() > 64)
			freed.erase(freed.begin());
		patterns.erase(b->first);
		len.erase(b);
	}
};

// The console's bytes from register write `mark` on, without copying all
// that went before (sim::console() copies everything since reset).
inline size_t console_mark() { return sim::uart_writes().size(); }

inline std::string console_since(size_t mark)
{
	const auto &w = sim::uart_writes();
	std::string s;
	for (size_t i = mark; i < w.size(); i++)
		if (w[i].offset == 0)	// UARTDR
			s += (char)w[i].value;
	return s;
}

} // namespace fuzz
