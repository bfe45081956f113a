// qsort: quicksort that splits each run three ways around a median of three
// (of nine in long runs), insertion sort for short runs, and heapsort for
// any run that partitions badly too often, so that no input costs more than
// n log n comparisons by a constant. Keys equal to a pivot leave the sort at
// once, and a partition that found its run in order checks whether it is
// sorted, so many equal keys and sorted input cost far less. No recursion:
// the larger part of each partition waits on a small stack in the frame
// while the smaller one is sorted, so at most log2 n parts wait.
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

// The median of the elements at a, b and c.
inline char *median(char *a, char *b, char *c, compare_fn cmp)
{
	if (cmp(a, b) < 0)
		return cmp(b, c) < 0 ? b : cmp(a, c) < 0 ? c : a;
	return cmp(b, c) > 0 ? b : cmp(a, c) > 0 ? c : a;
}

// Longer runs take the median of three medians of three, a pivot nearer
// the run's median, which saves more comparisons than its 12 cost.
constexpr size_t NINTHER = 64;

// Partitions the elements lo to hi (inclusive, more than SHORT of them)
// around a pivot: on return the elements from `lt` to `gt` (inclusive)
// equal the pivot, those before lt are smaller and those after gt larger.
// Elements equal to the pivot are gathered at both ends while the scans
// pass them, then moved into the middle, so they take no part in any later
// partition: a key that fills much of the array costs one pass, not log n.
// Returns whether the scans exchanged any elements: if not, each side may
// already be in order, as in sorted input.
template <class Swap>
bool partition(char *lo, char *hi, const Swap &swap, compare_fn cmp, char *&lt, char *&gt)
{
	const size_t size = swap.size;
	const size_t n = (size_t)(hi - lo) / size + 1;
	char *mid = lo + (n / 2) * size;
	if (n > NINTHER) {
		const size_t step = (n / 8) * size;
		char *a = median(lo, lo + step, lo + 2 * step, cmp);
		char *b = median(mid - step, mid, mid + step, cmp);
		char *c = median(hi - 2 * step, hi - step, hi, cmp);
		mid = median(a, b, c, cmp);
	} else {
		mid = median(lo, mid, hi, cmp);
	}
	swap(lo, mid); // the pivot waits at lo

	// [lo, a) equal the pivot, [a, b) are smaller, (c, d] larger and
	// (d, hi] equal; b and c scan inwards until they cross.
	char *a = lo + size, *b = a, *c = hi, *d = hi;
	bool swapped = false;
	for (;;) {
		int r;
		for (; b <= c && (r = cmp(b, lo)) <= 0; b += size)
			if (r == 0) {
				swap(a, b);
				a += size;
			}
		for (; b <= c && (r = cmp(c, lo)) >= 0; c -= size)
			if (r == 0) {
				swap(c, d);
				d -= size;
			}
		if (b > c)
			break;
		swap(b, c);
		swapped = true;
		b += size;
		c -= size;
	}
	// The equal ends into the middle: each end changes places with as much
	// of the side next to it as is shorter.
	size_t k = (size_t)(a - lo) < (size_t)(b - a) ? (size_t)(a - lo) : (size_t)(b - a);
	for (char *x = lo, *y = b - k; k; k -= size, x += size, y += size)
		swap(x, y);
	k = (size_t)(d - c) < (size_t)(hi - d) ? (size_t)(d - c) : (size_t)(hi - d);
	for (char *x = b, *y = hi + size - k; k; k -= size, x += size, y += size)
		swap(x, y);
	lt = lo + (b - a);
	gt = hi - (d - c);
	return swapped;
}

// Whether lo to hi are in order already: after a partition that exchanged
// nothing they often are, and then need no more work.
inline bool in_order(char *lo, char *hi, size_t size, compare_fn cmp)
{
	for (char *p = lo; p < hi; p += size)
		if (cmp(p, p + size) > 0)
			return false;
	return true;
}

template <class Swap>
void sort(char *base, size_t n, const Swap &swap, compare_fn cmp)
{
	const size_t size = swap.size;
	// Each partition leaves at most half for the part sorted next; the
	// other waits here, so 32 places suffice for any n below 2^32.
	struct part {
		char *lo;
		size_t n;
		int budget;
	} waiting[32];
	int parts = 0;
	// Partitions a run may take before it is heapsorted: twice log2 n.
	int budget = 0;
	for (size_t k = n; k > 1; k >>= 1)
		budget += 2;
	char *lo = base;
	for (size_t count = n;;) {
		if (count < 2) {
			// nothing, or one element, is left of this part
		} else if (count <= SHORT) {
			insertion(lo, lo + (count - 1) * size, swap, cmp);
		} else if (budget == 0) {
			heapsort(lo, lo + (count - 1) * size, swap, cmp);
		} else {
			budget--;
			char *const hi = lo + (count - 1) * size;
			char *lt, *gt;
			const bool swapped = partition(lo, hi, swap, cmp, lt, gt);
			size_t left = (size_t)(lt - lo) / size, right = (size_t)(hi - gt) / size;
			char *const right_lo = gt + size;
			if (!swapped && left > 1 && in_order(lo, lt - size, size, cmp))
				left = 0;
			if (!swapped && right > 1 && in_order(right_lo, hi, size, cmp))
				right = 0;
			// The smaller side next, the larger one waits.
			if (left < right) {
				waiting[parts++] = {right_lo, right, budget};
				count = left;
			} else {
				waiting[parts++] = {lo, left, budget};
				lo = right_lo;
				count = right;
			}
			continue;
		}
		if (parts == 0)
			return;
		parts--;
		lo = waiting[parts].lo;
		count = waiting[parts].n;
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
