// The two knobs of every seeded random run in the host tests (the pager's
// random runs, the allocator and formatter fuzzers), read here and
// nowhere else, with one meaning everywhere:
//
//   Q7_FUZZ_SEED=N   run seed N alone, in place of the run's default seeds;
//                    a failure names the seed that met it.
//   Q7_FUZZ_COUNT=N  N steps per seed, in place of the run's default. A step
//                    is the run's unit of work (an allocator call, a fault,
//                    a format); a run whose step is far costlier takes one
//                    step per `per` counted (the pager's boot-data run: one
//                    forked start-up per 100), so that one N lengthens every
//                    run alike. Each source says at its top what its step is.
//
// Unset or empty, each run takes its own default seeds and length.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace seeded {

// The number in environment variable `name`, or `fallback` when it is unset
// or empty. Anything but a whole number there is a broken command line.
inline unsigned long long env_number(const char *name, unsigned long long fallback)
{
	const char *v = getenv(name);
	if (!v || !*v)
		return fallback;
	char *end;
	unsigned long long n = strtoull(v, &end, 0);
	if (*end || *v == '-') {
		fprintf(stderr, "%s=%s is not a whole number\n", name, v);
		abort();
	}
	return n;
}

// The seeds to run: `count` seeds from `first`, or the one Q7_FUZZ_SEED names.
inline std::vector<uint64_t> seeds(uint64_t first, unsigned count)
{
	if (getenv("Q7_FUZZ_SEED") && *getenv("Q7_FUZZ_SEED"))
		return {env_number("Q7_FUZZ_SEED", 0)};
	std::vector<uint64_t> s;
	for (unsigned i = 0; i < count; i++)
		s.push_back(first + i);
	return s;
}

// Steps per seed: Q7_FUZZ_COUNT / per (at least one unless it is 0), else
// `fallback`.
inline uint64_t steps(uint64_t fallback, uint64_t per = 1)
{
	const char *v = getenv("Q7_FUZZ_COUNT");
	if (!v || !*v)
		return fallback;
	uint64_t n = env_number("Q7_FUZZ_COUNT", 0);
	return n && n < per ? 1 : n / per;
}

} // namespace seeded
