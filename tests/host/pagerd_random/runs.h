// The seeds and lengths of the random runs, from the environment:
//   Q7_FUZZ_SEED=N   runs seed N alone instead of the default seeds
//   Q7_FUZZ_COUNT=N  faults per seed (default 5000); the boot-data run
//                    takes N / 100 cases per seed
#pragma once

#include <q7/arch/arm/types.h>

#include <cstdlib>
#include <vector>

namespace pagerd_random {

constexpr long DEFAULT_FAULTS_PER_SEED = 5000;

inline long env_number(const char *name, long fallback)
{
	const char *v = getenv(name);
	return v && *v ? strtol(v, nullptr, 0) : fallback;
}

inline long faults_per_seed()
{
	return env_number("Q7_FUZZ_COUNT", DEFAULT_FAULTS_PER_SEED);
}

// `count` seeds from `first`, or the one the environment names.
inline std::vector<u32> seeds(u32 first, int count)
{
	if (getenv("Q7_FUZZ_SEED"))
		return {(u32)env_number("Q7_FUZZ_SEED", 0)};
	std::vector<u32> s;
	for (int i = 0; i < count; i++)
		s.push_back(first + i);
	return s;
}

} // namespace pagerd_random
