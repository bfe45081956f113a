// The C runtime's rows: memset, memcpy and strlen at the sizes and
// alignments the system uses, the formatter into memory, and printf to the
// console. Each row runs the same call on the system's function and on
// newlib's, each into its own buffer, and compares bytes and return values.
#include "bench.h"
#include "newlib.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace {

constexpr size_t PAGE = PAGE_SIZE;
constexpr size_t SLACK = 64; // bytes around every area, to catch a stray store

alignas(32) u8 source[PAGE + 2 * SLACK];
alignas(32) u8 ours_area[PAGE + 2 * SLACK];
alignas(32) u8 newlib_area[PAGE + 2 * SLACK];

void fill(u8 *p, size_t n, u8 seed)
{
	for (size_t i = 0; i < n; i++)
		p[i] = (u8)(seed + i * 13);
}

// Both destination areas start from the same bytes.
void reset_areas()
{
	fill(ours_area, sizeof ours_area, 0x31);
	fill(newlib_area, sizeof newlib_area, 0x31);
}

bool areas_equal()
{
	return bench::same_bytes(ours_area, newlib_area, sizeof ours_area);
}

// The board's fast paths are assembly that the host tests never run, so
// each function is also compared with newlib's over every small length at
// every alignment; a difference marks the function's rows as differing.
bool memset_sweep()
{
	for (size_t offset = 0; offset < 8; offset++)
		for (size_t n = 0; n <= 80; n++) {
			reset_areas();
			u8 *a = ours_area + SLACK + offset, *b = newlib_area + SLACK + offset;
			if (memset(a, (int)(0x100 + n), n) != a || nl_memset(b, (int)(0x100 + n), n) != b ||
			    !areas_equal())
				return false;
		}
	return true;
}

bool memcpy_sweep()
{
	fill(source, sizeof source, 0x77);
	for (size_t d_off = 0; d_off < 4; d_off++)
		for (size_t s_off = 0; s_off < 8; s_off++)
			for (size_t n = 0; n <= 80; n++) {
				reset_areas();
				const u8 *s = source + SLACK + s_off;
				u8 *a = ours_area + SLACK + d_off, *b = newlib_area + SLACK + d_off;
				if (memcpy(a, s, n) != a || nl_memcpy(b, s, n) != b || !areas_equal())
					return false;
			}
	return true;
}

bool strlen_sweep()
{
	for (size_t offset = 0; offset < 16; offset++)
		for (size_t n = 0; n <= 40; n++) {
			u8 *s = source + SLACK + offset;
			for (size_t i = 0; i < n; i++)
				s[i] = (u8)(0x80 + i); // bytes with the top bit set too
			s[n] = 0;
			s[n + 1] = 1;
			// Nulls, or bytes from 0x81 up, just before the string.
			for (size_t i = 1; i <= 8; i++)
				s[-(ptrdiff_t)i] = n & 1 ? (u8)(0x7f + i) : 0;
			if (strlen((const char *)s) != n || nl_strlen((const char *)s) != n)
				return false;
		}
	return true;
}

bool memset_ok, memcpy_ok, strlen_ok;

void memset_row(const char *label, size_t offset, size_t n)
{
	reset_areas();
	u8 *a = ours_area + SLACK + offset, *b = newlib_area + SLACK + offset;
	void *ra = nullptr, *rb = nullptr;
	u32 ours = bench::cost([&] { ra = memset(a, 0xc5, n); });
	u32 theirs = bench::cost([&] { rb = nl_memset(b, 0xc5, n); });
	bench::row(label, ours, theirs, 1, memset_ok && areas_equal() && ra == a && rb == b);
}

void memcpy_row(const char *label, size_t src_offset, size_t n)
{
	reset_areas();
	fill(source, sizeof source, 0x77);
	const u8 *s = source + SLACK + src_offset;
	u8 *a = ours_area + SLACK, *b = newlib_area + SLACK;
	void *ra = nullptr, *rb = nullptr;
	u32 ours = bench::cost([&] { ra = memcpy(a, s, n); });
	u32 theirs = bench::cost([&] { rb = nl_memcpy(b, s, n); });
	bench::row(label, ours, theirs, 1, memcpy_ok && areas_equal() && ra == a && rb == b);
}

struct strlen_cost {
	u32 ours, theirs;
	bool same;
};

strlen_cost strlen_at(size_t offset, size_t n)
{
	u8 *s = source + SLACK + offset;
	for (size_t i = 0; i < n; i++)
		s[i] = (u8)('a' + i % 26);
	s[n] = 0;
	size_t ra = 0, rb = 0;
	u32 ours = bench::cost([&] { ra = strlen((const char *)s); });
	u32 theirs = bench::cost([&] { rb = nl_strlen((const char *)s); });
	return {ours, theirs, strlen_ok && ra == n && rb == n};
}

void strlen_row(const char *label, size_t n)
{
	const strlen_cost c = strlen_at(0, n);
	bench::row(label, c.ours, c.theirs, 1, c.same);
}

// The string at each offset from a doubleword boundary; the row is the
// offset where the system's strlen compares worst with newlib's.
void strlen_worst_row(const char *label, size_t n)
{
	strlen_cost worst = {0, 1, true};
	bool same = true;
	for (size_t offset = 0; offset < 8; offset++) {
		const strlen_cost c = strlen_at(offset, n);
		same = same && c.same;
		if ((u64)c.ours * worst.theirs > (u64)worst.ours * c.theirs)
			worst = c;
	}
	bench::row(label, worst.ours, worst.theirs, 1, same);
}

// The system's formatter into memory, called the way snprintf and sprintf
// call theirs: `size` bytes of room, the null included.
__attribute__((noinline)) int format_into(char *buf, size_t size, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	int r = format_string(buf, nullptr, false, size ? size - 1 : 0, fmt, ap);
	va_end(ap);
	return r;
}

__attribute__((noinline)) int format_unlimited(char *buf, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	int r = format_string(buf, nullptr, false, (size_t)-1, fmt, ap);
	va_end(ap);
	return r;
}

constexpr size_t TEXT = 128;

// Both texts, and the return values, must agree; the rest of each buffer
// stays as it was set.
bool texts_equal(const char *a, const char *b, int ra, int rb)
{
	return ra == rb && ra >= 0 && ra < (int)TEXT && bench::same_bytes(a, b, TEXT);
}

// The formatter's text copy is assembly too: text runs of every length up
// to 24 from every alignment of the format into every alignment of the
// buffer, under every limit that cuts them and none, against snprintf.
// Some runs hold bytes that the copy's word test takes for a '%' or a null.
bool format_sweep()
{
	alignas(8) char fmt[48], a[TEXT], b[TEXT];
	for (size_t f_off = 0; f_off < 4; f_off++)
		for (size_t len = 0; len <= 24; len++) {
			char *f = fmt + f_off;
			for (size_t i = 0; i < len; i++)
				f[i] = (char)(len % 3 == 1 && i == len / 2 ? 0xa5 + i : 'a' + i);
			const char tail[] = "%dxyz";
			for (size_t i = 0; i < sizeof tail; i++)
				f[len + i] = tail[i];
			for (size_t out_off = 0; out_off < 4; out_off++)
				for (size_t size = 1; size <= len + 8; size++) {
					const size_t limit = size <= len + 7 ? size : TEXT - out_off;
					fill((u8 *)a, TEXT, 9);
					fill((u8 *)b, TEXT, 9);
					const int ra = format_into(a + out_off, limit, f, 42);
					const int rb = nl_snprintf(b + out_off, limit, f, 42);
					if (!texts_equal(a, b, ra, rb))
						return false;
				}
		}
	return true;
}

bool format_ok;

// fmt into `size` bytes of room on both sides; `per` as for bench::row.
template <class... A>
void sized_row(const char *label, size_t size, u32 per, const char *fmt, A... args)
{
	char a[TEXT], b[TEXT];
	fill((u8 *)a, TEXT, 3);
	fill((u8 *)b, TEXT, 3);
	int ra = 0, rb = 0;
	u32 ours = bench::cost([&] { ra = format_into(a, size, fmt, args...); });
	u32 theirs = bench::cost([&] { rb = nl_snprintf(b, size, fmt, args...); });
	bench::row(label, ours, theirs, per, format_ok && texts_equal(a, b, ra, rb));
}

template <class... A>
void snprintf_row(const char *label, const char *fmt, A... args)
{
	sized_row(label, TEXT, 1, fmt, args...);
}

constexpr const char *FAULT_LINE = "INITTASK: Handling fault from %d.\n";
constexpr int FAULT_FROM = 12;

void fault_line_row()
{
	char a[TEXT], b[TEXT];
	fill((u8 *)a, TEXT, 5);
	fill((u8 *)b, TEXT, 5);
	int ra = 0, rb = 0;
	u32 ours = bench::cost([&] { ra = format_unlimited(a, FAULT_LINE, FAULT_FROM); });
	u32 theirs = bench::cost([&] { rb = nl_siprintf(b, FAULT_LINE, FAULT_FROM); });
	bench::row("fault line into memory, vs siprintf", ours, theirs, 1,
		   format_ok && texts_equal(a, b, ra, rb));
}

// Short lines the way a caller with a line buffer prints them: a limit
// that the line stays under.
constexpr size_t LINE = 64;
constexpr const char *PLAIN = "pagerd: these are 32 characters\n";
static_assert(__builtin_strlen(PLAIN) == 32);

void limited_rows()
{
	sized_row("fault line into 64 B with a limit, vs snprintf", LINE, 1, FAULT_LINE, FAULT_FROM);
	sized_row("stop line into 64 B with a limit, vs snprintf", LINE, 1,
		  "INITTASK: Task %d stopped, %d pages given back, %d free.\n", 3, 512, 30000);
	sized_row("plain text into 64 B with a limit, per byte", LINE, 32, PLAIN);
}

// The console's bytes are checked by ./bench: between the two marker lines
// it expects the fault line and nothing else, once per run of either side.
void console_row()
{
	// newlib's first printf sets up stdout (a buffer from malloc); ours has
	// nothing to set up. Both happen before the markers.
	int ra = printf(FAULT_LINE, FAULT_FROM);
	int rb = nl_printf(FAULT_LINE, FAULT_FROM);
	char line[TEXT];
	const int len = format_unlimited(line, FAULT_LINE, FAULT_FROM);
	size_t written = 0;
	printf("BENCH|console|%d\n", 3 * (1 + bench::RUNS));
	u32 ours = bench::cost([&] { ra = printf(FAULT_LINE, FAULT_FROM); });
	u32 theirs = bench::cost([&] { rb = nl_printf(FAULT_LINE, FAULT_FROM); });
	// The console's write function alone, the bottom of printf's path.
	u32 writer = bench::cost([&] { written = q7kdb_write(line, 0, (size_t)len, nullptr); });
	printf("BENCH|console end\n");
	bench::row("printf fault line to the console, per byte", ours, theirs, (u32)ra, ra == rb && ra > 0);
	bench::row("console write function alone, per byte", writer, (u32)len, written == (size_t)len);
}

} // namespace

void bench::libc_rows()
{
	memset_ok = memset_sweep();
	memcpy_ok = memcpy_sweep();
	strlen_ok = strlen_sweep();
	format_ok = format_sweep();

	memset_row("memset 4 KiB aligned", 0, PAGE);
	memset_row("memset 64 B at +1", 1, 64);
	memset_row("memset 7 B at +1", 1, 7);

	memcpy_row("memcpy 4 KiB aligned", 0, PAGE);
	memcpy_row("memcpy 64 B aligned", 0, 64);
	memcpy_row("memcpy 4095 B aligned", 0, PAGE - 1);
	memcpy_row("memcpy 4 KiB, source +1", 1, PAGE);
	memcpy_row("memcpy 4 KiB, source +2", 2, PAGE);

	strlen_row("strlen 36 B", 36);
	strlen_row("strlen 4000 B", 4000);
	strlen_worst_row("strlen 36 B, worst of 8 alignments", 36);

	fault_line_row();
	snprintf_row("hard line into memory, vs snprintf", "%-8s|%08x|%+d|%llu", "pager", 0x1f00u, 42,
		     12345678901234567ULL);
	snprintf_row("%d alone", "%d", -1234567);
	snprintf_row("%u alone", "%u", 4000000000u);
	snprintf_row("%x alone", "%x", 0xdeadbeefu);
	snprintf_row("%08x alone", "%08x", 0xbeefu);
	snprintf_row("%llu alone", "%llu", 18446744073709551615ULL);
	snprintf_row("%12s alone", "%12s", "pagerd");
	limited_rows();

	console_row();
}
