// The seeds and lengths of the pager's random runs, through the shared
// reader (seeded.h):
//   Q7_FUZZ_SEED=N   runs seed N alone instead of the default seeds
//   Q7_FUZZ_COUNT=N  faults per seed (default 5000); the boot-data run, whose
//                    step is a whole start-up in a forked child, takes one
//                    case per 100 (default 50 per seed)
#pragma once

#include "seeded.h"

#include <q7/arch/arm/types.h>

#include <vector>

namespace pagerd_random {

constexpr long DEFAULT_FAULTS_PER_SEED = 5000;

inline long faults_per_seed()
{
	return (long)seeded::steps(DEFAULT_FAULTS_PER_SEED);
}

inline long boot_cases_per_seed()
{
	return (long)seeded::steps(DEFAULT_FAULTS_PER_SEED / 100, 100);
}

// `count` seeds from `first`, or the one the environment names.
inline std::vector<u32> seeds(u32 first, int count)
{
	std::vector<u32> s;
	for (uint64_t seed : seeded::seeds(first, count))
		s.push_back((u32)seed);
	return s;
}

} // namespace pagerd_random
