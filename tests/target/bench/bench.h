// The bench task's measuring kit. counter() reads the bench kernel's
// instruction counter; cost() gives the instructions of one call, the fewest
// of a few runs after a first one that faults in every page the call
// touches; row() prints one result line for ./bench:
//   BENCH|<label>|<ours>|<newlib's, or - >|<bytes the figures are per, or 1>|<ok or DIFF>
#pragma once

#include <q7/arch/arm/types.h>
#include <q7/bench/counter.h>
#include <stddef.h>

namespace bench {

inline u32 counter()
{
	return *(volatile u32 *)(BENCH_TIMER_VA + BENCH_TIMER1 + BENCH_TIMER_VALUE);
}

// Instructions between two back-to-back counter reads; set by calibrate().
extern u32 overhead;
void calibrate();

// Runs after the warm-up one. The kernel's tick (every 10 million
// instructions) can land in at most one of them.
constexpr int RUNS = 3;

// One timed run of f, without the counter's own reads (the counter runs
// down).
template <class F>
u32 once(F f)
{
	asm volatile("" ::: "memory");
	const u32 t0 = counter();
	asm volatile("" ::: "memory");
	f();
	asm volatile("" ::: "memory");
	const u32 t1 = counter();
	asm volatile("" ::: "memory");
	return t0 - t1 - overhead;
}

template <class F>
u32 cost(F f)
{
	f();
	u32 best = ~0u;
	for (int i = 0; i < RUNS; i++) {
		const u32 d = once(f);
		if (d < best)
			best = d;
	}
	return best;
}

// A row measured against newlib: `same` says whether both produced the same
// bytes and the same return value.
void row(const char *label, u32 ours, u32 newlib, u32 per, bool same);
// A row of this system alone (no newlib counterpart); `same` says whether
// its result was the one expected.
void row(const char *label, u32 ours, u32 per = 1, bool same = true);

// Equal bytes, without calling a library.
bool same_bytes(const void *a, const void *b, size_t n);

// The row groups, each in its own source.
void libc_rows();
void string_rows();
void stdlib_rows();
void sys_rows();
void heap_rows();
// No rows: printf's console text at every alignment, which ./bench checks.
void console_text_check();
// The pager's own kernel calls, in a boot of their own (kcall_rows.cc).
void kcall_rows();

} // namespace bench
