// The bench task: every row's figures on the console, between a start and an
// end line that ./bench waits for.
//
// More rows: a group is a function in a source of its own (declared in
// bench.h, listed in CMakeLists.txt) that prints its lines with bench::row;
// call it below. A group that needs other tasks (an IPC partner, say) adds
// their images to the IMAGES of boot-bench in CMakeLists.txt. The counter
// runs from the start of kernel_main, so 0xffffffff minus counter() is the
// instructions since then.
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

int main(void)
{
	bench::calibrate();
	printf("BENCH|start|counter overhead %u\n", bench::overhead);
	bench::libc_rows();
	bench::sys_rows();
	printf("BENCH|end\n");
	return 0;
}
