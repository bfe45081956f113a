// Pieces shared by the allocator fuzzers: the run's seeds and length, the
// highest fill reached, the console text since a mark, and the per-run
// report. Their models are in libmem/model.h.
#pragma once

#include "fuzz.h"
#include "libmem/model.h"
#include "seeded.h"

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

// Seeds 1 to 24, or the one Q7_FUZZ_SEED names; `default_ops` operations
// each, or Q7_FUZZ_COUNT.
struct alloc_run {
	std::vector<uint64_t> seeds;
	unsigned long long ops;

	explicit alloc_run(unsigned long long default_ops)
	    : seeds(seeded::seeds(1, 24)), ops(seeded::steps(default_ops))
	{}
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

// The first fault a run meets, with the operation that met it.
struct fault_log {
	std::string fault;
	unsigned long long op = 0;
	std::string where; // the run's shape, for the report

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
	EXPECT_EQ(f.fault, "") << "seed " << seed << " (Q7_FUZZ_SEED=" << seed << ")";
	return f.fault.empty();
}

// The console's bytes from register write `mark` on, without copying all
// that went before (sim::console() copies everything since reset).
inline size_t console_mark()
{
	return sim::uart_writes().size();
}

inline std::string console_since(size_t mark)
{
	const auto &w = sim::uart_writes();
	std::string s;
	for (size_t i = mark; i < w.size(); i++)
		if (w[i].offset == 0) // UARTDR
			s += (char)w[i].value;
	return s;
}

} // namespace fuzz
