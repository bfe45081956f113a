// The hosted runtime's rows: snprintf of the fault line, beside the engine
// it is built on, and qsort of 1,000 ints in three arrangements. Each row
// runs the same call on the system's function and on newlib's, each into
// its own buffer, and compares bytes and return values.
#include "bench.h"
#include "newlib.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

extern "C" void nl_qsort(void *base, size_t nmemb, size_t size, int (*compar)(const void *, const void *));

namespace {

constexpr const char *FAULT_LINE = "INITTASK: Handling fault from %d.\n";
constexpr int FAULT_FROM = 12;
constexpr size_t LINE = 64;

// The engine with a limit, as snprintf's size gives it: what snprintf's
// own cost is measured against.
__attribute__((noinline)) int engine_into(char *buf, size_t size, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	const int r = format_string(buf, nullptr, false, size - 1, fmt, ap);
	va_end(ap);
	return r;
}

void fill(char *p, size_t n, char seed)
{
	for (size_t i = 0; i < n; i++)
		p[i] = (char)(seed + i * 7);
}

void snprintf_rows()
{
	char ours[LINE + 16], theirs[LINE + 16], engine[LINE + 16];
	fill(ours, sizeof ours, 3);
	fill(theirs, sizeof theirs, 3);
	fill(engine, sizeof engine, 3);
	int ro = 0, rt = 0, re = 0;
	const u32 o = bench::cost([&] { ro = snprintf(ours, LINE, FAULT_LINE, FAULT_FROM); });
	const u32 t = bench::cost([&] { rt = nl_snprintf(theirs, LINE, FAULT_LINE, FAULT_FROM); });
	const u32 e = bench::cost([&] { re = engine_into(engine, LINE, FAULT_LINE, FAULT_FROM); });
	const bool same = ro == rt && ro == re && ro > 0 && bench::same_bytes(ours, theirs, sizeof ours) &&
			  bench::same_bytes(ours, engine, sizeof ours);
	bench::row("snprintf fault line into 64 B, vs snprintf", o, t, 1, same);
	// Below zero shows as a huge unsigned figure: print what is there.
	bench::row("snprintf fault line, above format_string with a limit", o > e ? o - e : 0, 1, same);
}

constexpr size_t N = 1000;
int input[N], ours_sorted[N], theirs_sorted[N];

int by_int(const void *a, const void *b)
{
	const int x = *(const int *)a, y = *(const int *)b;
	return (x > y) - (x < y);
}

enum class arrangement { random, few_keys, sorted };

void make_input(arrangement how)
{
	u32 x = 2027;
	for (size_t i = 0; i < N; i++) {
		x = x * 1664525u + 1013904223u;
		switch (how) {
		case arrangement::random: input[i] = (int)x; break;
		case arrangement::few_keys: input[i] = (int)(x >> 16) % 10; break;
		case arrangement::sorted: input[i] = (int)i * 3; break;
		}
	}
}

// A sort spoils its input for the next run, so each run sorts a fresh
// copy; the copy's own cost is taken off. The sorted area is what the
// last run left.
template <class Sort>
u32 sort_cost(int *area, Sort sort)
{
	const u32 copy = bench::cost([&] { memcpy(area, input, sizeof input); });
	const u32 with_copy = bench::cost([&] {
		memcpy(area, input, sizeof input);
		sort(area, N, sizeof area[0], by_int);
	});
	return with_copy - copy;
}

bool ascending(const int *a)
{
	for (size_t i = 1; i < N; i++)
		if (a[i - 1] > a[i])
			return false;
	return true;
}

void qsort_row(const char *label, arrangement how)
{
	make_input(how);
	const u32 o = sort_cost(ours_sorted, qsort);
	const u32 t = sort_cost(theirs_sorted, nl_qsort);
	const bool same =
		ascending(ours_sorted) && bench::same_bytes(ours_sorted, theirs_sorted, sizeof input);
	bench::row(label, o, t, 1, same);
}

} // namespace

void bench::stdlib_rows()
{
	snprintf_rows();
	qsort_row("qsort 1,000 random ints", arrangement::random);
	qsort_row("qsort 1,000 ints of 10 values", arrangement::few_keys);
	qsort_row("qsort 1,000 sorted ints", arrangement::sorted);
}
