// The bench tasks' measuring kit (bench.h): the counter's own cost, and the
// row lines ./bench reads.
#include "bench.h"

#include <stdio.h>

namespace bench {

u32 overhead;

void calibrate()
{
	overhead = 0;
	u32 best = ~0u;
	for (int i = 0; i < 8; i++) {
		const u32 t0 = counter();
		asm volatile("" ::: "memory");
		const u32 t1 = counter();
		if (t0 - t1 < best)
			best = t0 - t1;
	}
	overhead = best;
}

void row(const char *label, u32 ours, u32 newlib, u32 per, bool same)
{
	printf("BENCH|%s|%u|%u|%u|%s\n", label, ours, newlib, per, same ? "ok" : "DIFF");
}

void row(const char *label, u32 ours, u32 per, bool same)
{
	printf("BENCH|%s|%u|-|%u|%s\n", label, ours, per, same ? "ok" : "DIFF");
}

bool same_bytes(const void *a, const void *b, size_t n)
{
	const u8 *p = (const u8 *)a, *q = (const u8 *)b;
	for (size_t i = 0; i < n; i++)
		if (p[i] != q[i])
			return false;
	return true;
}

} // namespace bench
