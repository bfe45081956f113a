// The string rows: memmove 4 KiB each way, memcmp 4 KiB of equal bytes,
// strcmp of equal 36-byte strings and strchr over 4000 bytes at their worst
// alignments. Each row runs the same call on the system's function and on
// newlib's, each on its own copy of the bytes; first every function is
// compared with newlib's over small lengths at every alignment, since the
// board's fast paths are assembly that the host tests never run.
#include "bench.h"

#include <stdint.h>
#include <string.h>

extern "C" {
void *nl_memmove(void *d, const void *s, size_t n);
int nl_memcmp(const void *a, const void *b, size_t n);
int nl_strcmp(const char *a, const char *b);
char *nl_strchr(const char *s, int c);
}

namespace {

constexpr size_t PAGE = PAGE_SIZE;
constexpr size_t SLACK = 64; // bytes around every area, to catch a stray store
constexpr size_t GAP = 64;   // memmove's overlap: source and destination this far apart

// Two copies of the same bytes, the system's and newlib's; each a page and
// the overlap between slack.
struct twin_areas {
	alignas(32) u8 ours[PAGE + GAP + 2 * SLACK];
	alignas(32) u8 theirs[PAGE + GAP + 2 * SLACK];

	void fill(u8 seed)
	{
		for (size_t i = 0; i < sizeof ours; i++)
			ours[i] = theirs[i] = (u8)(seed + i * 13);
	}
	bool same() const { return bench::same_bytes(ours, theirs, sizeof ours); }
};

twin_areas A, B;

int sign(int v)
{
	return (v > 0) - (v < 0);
}

// memmove inside one area at every pair of small offsets, both ways and
// overlapping by every amount up to the length, and apart.
bool memmove_sweep()
{
	for (size_t d_off = 0; d_off < 8; d_off++)
		for (size_t s_off = 0; s_off < 16; s_off++)
			for (size_t n = 0; n <= 72; n += 1 + n / 16) {
				A.fill((u8)n);
				u8 *a = A.ours + SLACK, *b = A.theirs + SLACK;
				if (memmove(a + d_off, a + s_off, n) != a + d_off ||
				    nl_memmove(b + d_off, b + s_off, n) != b + d_off || !A.same())
					return false;
			}
	return true;
}

// memcmp and strcmp of two copies of a run, each at every small offset,
// equal or differing in one byte at each place, high bytes among them; and
// strchr for a byte at each place of a string at every offset.
bool compare_sweep()
{
	for (size_t a_off = 0; a_off < 8; a_off++)
		for (size_t b_off = 0; b_off < 8; b_off++)
			for (size_t n = 0; n <= 40; n++)
				for (size_t diff = 0; diff <= n; diff++) {
					u8 *a = A.ours + SLACK + a_off, *b = B.ours + SLACK + b_off;
					for (size_t i = 0; i < n; i++)
						a[i] = b[i] = (u8)(0x61 + i * 29);
					a[n] = b[n] = 0;
					if (diff < n)
						b[diff] ^= (u8)(diff & 1 ? 0x80 : 0x01);
					if (sign(memcmp(a, b, n)) != sign(nl_memcmp(a, b, n)) ||
					    sign(strcmp((char *)a, (char *)b)) !=
						    sign(nl_strcmp((char *)a, (char *)b)))
						return false;
					const int c = a[diff];
					if (b_off == 0 &&
					    strchr((char *)a, c) != nl_strchr((char *)a, c))
						return false;
				}
	return true;
}

// The first page boundary at least 48 bytes into an area.
u8 *page_inside(u8 *area)
{
	return (u8 *)(((uintptr_t)area + 48 + PAGE - 1) & ~(uintptr_t)(PAGE - 1));
}

// strcmp of strings that run over a page boundary, starting 1 to 24 bytes
// before it at every pair of offsets, equal or differing before, at or
// after the boundary: the loads that run ahead of the compare must go
// one by one there.
bool page_sweep()
{
	constexpr size_t N = 40;
	u8 *pa = page_inside(A.ours), *pb = page_inside(B.ours);
	for (size_t da = 1; da <= 24; da++)
		for (size_t db = 1; db <= 24; db++) {
			const size_t diffs[] = {N, da - 1, da, da + 3};
			for (const size_t diff : diffs) {
				u8 *a = pa - da, *b = pb - db;
				for (size_t i = 0; i < N; i++)
					a[i] = b[i] = (u8)('A' + i);
				a[N] = b[N] = 0;
				if (diff < N)
					b[diff] = (u8)(0x80 | diff);
				if (sign(strcmp((char *)a, (char *)b)) != sign(nl_strcmp((char *)a, (char *)b)))
					return false;
			}
		}
	return true;
}

// The image's end: the rest of its last page is the task's and unused, the
// next page lies in none of the task's regions.
extern "C" char _end[];

// The sign strcmp must give, byte by byte.
int byte_compare(const u8 *a, const u8 *b)
{
	while (*a && *a == *b)
		a++, b++;
	return sign(*a - *b);
}

// strcmp of a string that ends on the last byte of the image's last page
// against one in an area, both ways: a load past the terminator into the
// next page would fault and stop the task, and ./bench would miss the end
// line. The string at the page end at every length up to 40 (so at every
// offset from a doubleword) as far as the page's unused rest allows, the
// other at offsets 0 to 7: equal, one byte longer, or differing in the last
// byte. Against the byte-by-byte result, since newlib's strcmp is not ours
// to run at a page end.
bool image_end_sweep()
{
	u8 *const end = (u8 *)_end;
	u8 *const page_end = (u8 *)(((uintptr_t)end + PAGE - 1) & ~(uintptr_t)(PAGE - 1));
	for (size_t n = 0; n <= 40 && n < (size_t)(page_end - end); n++)
		for (size_t off = 0; off < 8; off++)
			for (int change = 0; change < 3; change++) {
				u8 *edge = page_end - 1 - n, *other = B.ours + SLACK + off;
				for (size_t i = 0; i < n; i++)
					edge[i] = other[i] = (u8)('A' + i);
				edge[n] = other[n] = other[n + 1] = 0;
				if (change == 1)
					other[n] = 'x';
				else if (change == 2 && n > 0)
					other[n - 1] ^= 0x80;
				if (sign(strcmp((char *)edge, (char *)other)) != byte_compare(edge, other) ||
				    sign(strcmp((char *)other, (char *)edge)) != byte_compare(other, edge))
					return false;
			}
	return true;
}

bool memmove_ok, compare_ok;

void memmove_row(const char *label, bool forward)
{
	A.fill(0x5b);
	u8 *a = A.ours + SLACK, *b = A.theirs + SLACK;
	const size_t d = forward ? 0 : GAP, s = forward ? GAP : 0;
	void *ra = nullptr, *rb = nullptr;
	u32 ours = bench::cost([&] { ra = memmove(a + d, a + s, PAGE); });
	u32 theirs = bench::cost([&] { rb = nl_memmove(b + d, b + s, PAGE); });
	bench::row(label, ours, theirs, 1, memmove_ok && A.same() && ra == a + d && rb == b + d);
}

void memcmp_row(const char *label)
{
	A.fill(0x29);
	B.fill(0x29);
	int ra = 1, rb = 1;
	u32 ours = bench::cost([&] { ra = memcmp(A.ours + SLACK, B.ours + SLACK, PAGE); });
	u32 theirs = bench::cost([&] { rb = nl_memcmp(A.ours + SLACK, B.ours + SLACK, PAGE); });
	bench::row(label, ours, theirs, 1, compare_ok && ra == 0 && rb == 0);
}

struct cost_pair {
	u32 ours, theirs;
	bool same;
};

// Keeps the pair in which the system compares worst with newlib.
void keep_worst(cost_pair &worst, const cost_pair &c)
{
	worst.same = worst.same && c.same;
	if ((u64)c.ours * worst.theirs > (u64)worst.ours * c.theirs) {
		worst.ours = c.ours;
		worst.theirs = c.theirs;
	}
}

constexpr size_t NAME = 36;

// Two equal strings of NAME letters, at a_off and b_off past a doubleword.
cost_pair strcmp_at(size_t a_off, size_t b_off)
{
	char *a = (char *)A.ours + SLACK + a_off, *b = (char *)B.ours + SLACK + b_off;
	for (size_t i = 0; i < NAME; i++)
		a[i] = b[i] = (char)('a' + i % 26);
	a[NAME] = b[NAME] = 0;
	int ra = 1, rb = 1;
	u32 ours = bench::cost([&] { ra = strcmp(a, b); });
	u32 theirs = bench::cost([&] { rb = nl_strcmp(a, b); });
	return {ours, theirs, compare_ok && ra == 0 && rb == 0};
}

constexpr size_t LONG_TEXT = 4000;

// A string of LONG_TEXT letters at `offset` past a doubleword, searched
// for a byte it does not hold.
cost_pair strchr_at(size_t offset)
{
	char *s = (char *)A.ours + SLACK + offset;
	for (size_t i = 0; i < LONG_TEXT; i++)
		s[i] = (char)('a' + i % 26);
	s[LONG_TEXT] = 0;
	char *ra = s, *rb = s;
	u32 ours = bench::cost([&] { ra = strchr(s, '!'); });
	u32 theirs = bench::cost([&] { rb = nl_strchr(s, '!'); });
	return {ours, theirs, compare_ok && ra == nullptr && rb == nullptr};
}

void strcmp_rows()
{
	const cost_pair aligned = strcmp_at(0, 0);
	bench::row("strcmp equal 36 B", aligned.ours, aligned.theirs, 1, aligned.same);
	cost_pair worst = {0, 1, true};
	for (size_t a_off = 0; a_off < 8; a_off++)
		for (size_t b_off = 0; b_off < 8; b_off++)
			keep_worst(worst, strcmp_at(a_off, b_off));
	bench::row("strcmp equal 36 B, worst of 64 alignment pairs", worst.ours, worst.theirs, 1,
		   worst.same);
}

void strchr_rows()
{
	const cost_pair aligned = strchr_at(0);
	bench::row("strchr 4000 B, not found", aligned.ours, aligned.theirs, 1, aligned.same);
	cost_pair worst = {0, 1, true};
	for (size_t offset = 0; offset < 8; offset++)
		keep_worst(worst, strchr_at(offset));
	bench::row("strchr 4000 B, worst of 8 alignments", worst.ours, worst.theirs, 1, worst.same);
}

} // namespace

void bench::string_rows()
{
	memmove_ok = memmove_sweep();
	compare_ok = compare_sweep() && page_sweep() && image_end_sweep();

	memmove_row("memmove 4 KiB forward, overlapping", true);
	memmove_row("memmove 4 KiB backward, overlapping", false);
	memcmp_row("memcmp 4 KiB equal");
	strcmp_rows();
	strchr_rows();
}
