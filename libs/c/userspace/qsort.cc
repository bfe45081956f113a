// qsort: quicksort on a median of three, insertion sort for short runs, and
// heapsort for any run that partitions badly too often, so that no input
// costs more than n log n comparisons by a constant. No recursion: the
// larger part of each partition waits on a small stack in the frame while
// the smaller one is sorted, so at most log2 n parts wait.
#include <stdint.h>
#include <stdlib.h>

namespace {

typedef int (*compare_fn)(const void *, const void *);

// Exchanging two elements is the sort's other cost beside the comparisons.
// The element's size and alignment pick, once per call, one of three ways;
// words are read through a type that may alias the caller's elements.
typedef uint32_t __attribute__((may_alias)) word;

struct one_word { // 4-byte elements, aligned: ints, pointers
	static constexpr size_t size = 4;
	void operator()(char *a, char *b) const
	{
		const word t = *(word *)a;
		*(word *)a = *(word *)b;
		*(word *)b = t;
	}
};

struct words { // a multiple of 4 bytes, aligned
	size_t size;
	void operator()(char *a, char *b) const
	{
		for (size_t i = 0; i < size; i += 4) {
			const word t = *(word *)(a + i);
			*(word *)(a + i) = *(word *)(b + i);
			*(word *)(b + i) = t;
		}
	}
};

struct bytes { // anything else
	size_t size;
	void operator()(char *a, char *b) const
	{
		for (size_t i = 0; i < size; i++) {
			const char t = a[i];
			a[i] = b[i];
			b[i] = t;
		}
	}
};

// Runs this short are finished by insertion, where the partitions' set-up
// would cost more than it saves.
constexpr size_t SHORT = 8;

template <class Swap>
void insertion(char *lo, char *hi, const Swap &swap, compare_fn cmp)
{
	const size_t size = swap.size;
	for (char *i = lo + size; i <= hi; i += size)
		for (char *j = i; j > lo && cmp(j - size, j) > 0; j -= size)
			swap(j - size, j);
}

// Heapsort of the elements lo to hi: the fallback that bounds the worst case.
template <class Swap>
void heapsort(char *lo, char *hi, const Swap &swap, compare_fn cmp)
{
	const size_t size = swap.size;
	const size_t n = (size_t)(hi - lo) / size + 1;
	// Moves element `root` down the heap of the first `count` elements.
	auto sift = [&](size_t root, size_t count) {
		for (size_t child; (child = 2 * root + 1) < count; root = child) {
			if (child + 1 < count && cmp(lo + child * size, lo + (child + 1) * size) < 0)
				child++;
			if (cmp(lo + root * size, lo + child * size) >= 0)
				return;
			swap(lo + root * size, lo + child * size);
		}
	};
	for (size_t i = n / 2; i-- > 0;)
		sift(i, n);
	for (size_t count = n - 1; count > 0; count--) {
		swap(lo, lo + count * size);
		sift(0, count);
	}
}

// The elements lo to hi (inclusive), more than SHORT of them, are
// partitioned around the median of the first, middle and last; returns
// where the pivot ends. Elements equal to the pivot stop both scans, so
// runs of equal keys split evenly.
template <class Swap>
char *partition(char *lo, char *hi, const Swap &swap, compare_fn cmp)
{
	const size_t size = swap.size;
	char *mid = lo + ((size_t)(hi - lo) / size / 2) * size;
	if (cmp(mid, lo) < 0)
		swap(mid, lo);
	if (cmp(hi, mid) < 0) {
		swap(hi, mid);
		if (cmp(mid, lo) < 0)
			swap(mid, lo);
	}
	// Now lo <= mid <= hi: lo and hi bound the scans below. The pivot
	// waits beside lo.
	char *const pivot = lo + size;
	swap(mid, pivot);
	char *i = pivot, *j = hi;
	for (;;) {
		do
			i += size;
		while (cmp(i, pivot) < 0);
		do
			j -= size;
		while (cmp(j, pivot) > 0);
		if (i >= j)
			break;
		swap(i, j);
	}
	swap(pivot, j);
	return j;
}

template <class Swap>
void sort(char *base, size_t n, const Swap &swap, compare_fn cmp)
{
	const size_t size = swap.size;
	// Each partition leaves at most half for the part sorted next; the
	// other waits here, so 32 places suffice for any n below 2^32.
	struct part {
		char *lo, *hi;
		int budget;
	} waiting[32];
	int parts = 0;
	// Partitions a run may take before it is heapsorted: twice log2 n.
	int budget = 0;
	for (size_t k = n; k > 1; k >>= 1)
		budget += 2;
	char *lo = base, *hi = base + (n - 1) * size;
	for (;;) {
		if ((size_t)(hi - lo) < SHORT * size) {
			insertion(lo, hi, swap, cmp);
		} else if (budget == 0) {
			heapsort(lo, hi, swap, cmp);
		} else {
			budget--;
			char *p = partition(lo, hi, swap, cmp);
			// The smaller side next, the larger one waits.
			if (p - lo < hi - p) {
				waiting[parts++] = {p + size, hi, budget};
				hi = p - size;
			} else {
				waiting[parts++] = {lo, p - size, budget};
				lo = p + size;
			}
			continue;
		}
		if (parts == 0)
			return;
		parts--;
		lo = waiting[parts].lo;
		hi = waiting[parts].hi;
		budget = waiting[parts].budget;
	}
}

} // namespace

extern "C" void qsort(void *base, size_t nmemb, size_t size, compare_fn compar)
{
	if (nmemb < 2 || size == 0)
		return;
	char *const b = (char *)base;
	const bool aligned = (((uintptr_t)base | size) & 3) == 0;
	if (aligned && size == 4)
		sort(b, nmemb, one_word{}, compar);
	else if (aligned)
		sort(b, nmemb, words{size}, compar);
	else
		sort(b, nmemb, bytes{size}, compar);
}
