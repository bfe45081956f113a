// The formatting engine: every flag, width and precision form, length level
// and conversion, in memory mode and through printf to the console, compared
// with the host's snprintf where the two must agree.
#include "q7c.h"

#include <gtest/gtest.h>
#include <sim/sim.h>

#include <climits>
#include <cstdint>
#include <string>

namespace {

constexpr size_t NO_LIMIT = (size_t)-1;
constexpr char GUARD = 0x5a;

int format_stdout(const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	int r = q7c::q7c_vfprintf(q7c::q7c_stdout, fmt, ap);
	va_end(ap);
	return r;
}

using sim::wire;

struct format : ::testing::Test {
	void SetUp() override { sim::reset(); }

	// The engine must produce `want` for fmt and args, with the count
	// returned, both into memory without a limit and on the console.
	template <class... A>
	void gives(const std::string &want, const char *fmt, A... args)
	{
		SCOPED_TRACE(std::string("format \"") + fmt + "\"");
		char buf[256];
		memset(buf, GUARD, sizeof buf);
		int r = format_mem(buf, NO_LIMIT, fmt, args...);
		ASSERT_EQ(r, (int)want.size());
		EXPECT_EQ(std::string(buf, r), want);
		EXPECT_EQ(buf[r], '\0');
		EXPECT_EQ(buf[r + 1], GUARD);

		size_t before = sim::console().size();
		EXPECT_EQ(format_stdout(fmt, args...), (int)want.size());
		EXPECT_EQ(sim::console().substr(before), wire(want));
	}

	// As gives, with the host C library's output as the expectation.
	template <class... A>
	void like_host(const char *fmt, A... args)
	{
		char host[256];
		int n = snprintf(host, sizeof host, fmt, args...);
		ASSERT_GE(n, 0);
		gives(std::string(host, n), fmt, args...);
	}
};

TEST_F(format, integers_agree_with_the_host)
{
	like_host("%d", 0);
	like_host("%.0d|%.0u|%.0x|%.0o", 0, 0, 0, 0);
	like_host("%5d", -42);
	like_host("%05d", -42);
	like_host("%-5d|", 42);
	like_host("%0-5d|%-05d|", 42, 42);
	like_host("%+d %+d % d % d", 42, -42, 42, -42);
	like_host("% +d", 7);
	like_host("%d %i", INT_MIN, INT_MAX);
	like_host("%10.4d|%-10.4d|%.5d", 42, -42, -42);
	like_host("%+.0d|% .0d", 0, 0);
	like_host("%*d|%*d|%0*d", 7, 42, -7, 42, 6, -3);
	like_host("%.*d|%.*d", 3, 7, -1, 0);
	like_host("%5d%5d", 1, 2); // a later width replaces an earlier one
	like_host("%x %X %#x %#X", 255, 255, 0x1a, 255);
	like_host("%o %#o %#o %#05o", 8, 8, 0, 8);
	like_host("%08x|%-8x|%#010x|%#8x", 0xbeef, 0xbeef, 0x1f, 255);
	like_host("%u %lu %zu", UINT_MAX, ULONG_MAX, (size_t)123);
	like_host("%ld %td %jd", LONG_MIN, (ptrdiff_t)-9, (intmax_t)-5);
	like_host("%lld %lli", LLONG_MIN, LLONG_MAX);
	like_host("%llu %llo %llx %#llX", ULLONG_MAX, ULLONG_MAX, 0x123456789abcdefULL,
		  0xfedcba9876543210ULL);
	like_host("%jx %ju", (uintmax_t)0x100000000ULL, (uintmax_t)4294967296ULL);
	like_host("%.20llu|%25llo", 1ULL, ULLONG_MAX);
	like_host("%10.0x|", 0);
	like_host("a%db%xc", 12, 0xab);
}

TEST_F(format, text_and_pointers_agree_with_the_host)
{
	like_host("%c%c", 'A', 0x141); // the low byte only
	like_host("%5c|%-3c|", 'x', 'y');
	like_host("%c", 0); // a null character is produced and counted
	like_host("%lc", (wint_t)'W');
	like_host("%s|%8s|%-8s|", "hello", "ab", "ab");
	like_host("%.3s|%.0s|%.10s|", "abcdef", "abc", "ab");
	like_host("%.*s|%.*s|", 2, "xyz", -1, "xyz");
	like_host("%s", (const char *)nullptr);
	like_host("%p|%10p|%-10p|", (void *)0, (void *)0, (void *)0);
	like_host("a\nb\n");
}

// Where this engine and standard C part ways. Kept because the system's
// callers rely on the engine's own rules, not on the C standard's.
TEST_F(format, deliberate_differences_from_standard_c)
{
	// %p: always eight hex digits after 0x, whatever the precision.
	gives("0x00001234|0xdeadbeef|  0x00001234", "%p|%p|%12p", (void *)0x1234, (void *)0xdeadbeef,
	      (void *)0x1234);
	gives("0x00001234|0x00001234", "%.2p|%lp", (void *)0x1234, (void *)0x1234);
	// h and hh read the promoted int and do not narrow it; for the unsigned
	// conversions it is sign-extended to 64 bits.
	gives("18446744073709551615", "%hu", -1);
	gives("70000 1ff", "%hd %hhx", 70000, 0x1ff);
	gives("ffffffffffffffff 1777777777777777777777", "%hx %hho", -1, -1);
	// A zero flag pads to the width even with a precision.
	gives("00000005", "%08.3d", 5);
	// %#o adds its 0 on top of the precision, and never to the value 0.
	gives("0010|", "%#.3o|%#.0o", 8, 0);
	// %#x and %#X carry their prefix also for the value 0.
	gives("0x0|0x|0X0", "%#x|%#.0x|%#X", 0, 0, 0);
	// Zero padding applies to text too.
	gives("000ab|00000(nil)", "%05s|%010p", "ab", (void *)0);
	// '-' before a * width negates it, so a negative argument right-justifies;
	// '-' after a width has no effect on it.
	gives("   42|   42|42   |", "%-*d|%5-d|%-*d|", -5, 42, 42, 5, 42);
	// Of space and +, the later flag wins.
	gives(" 7", "%+ d", 7);
	// A null string is shown as "(null)", cut by the precision like any text.
	gives("(nu", "%.3s", (const char *)nullptr);
}

// A space or + flag is the prefix of every conversion that does not set its
// own: unsigned numbers and text included.
TEST_F(format, space_and_plus_prefix_carries_over)
{
	gives("+5| ff|+ab| x|+(nil)", "%+u|% x|%+s|% c|%+p", 5, 255, "ab", 'x', (void *)0);
	gives("+00ab|  +7", "%+05s|%+4o", "ab", 7);
	// Conversions with a prefix of their own replace it.
	gives("-1|0xff|0x00000010", "%+d|%+#x|% p", -1, 255, (void *)0x10);
}

TEST_F(format, floating_conversions_consume_a_double_and_print_nothing)
{
	gives("[]7", "[%f%e%E%g%G%a%A]%d", 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 7);
	gives("8|9", "%lf%Lf%d|%10.3f%d", 1.0, 2.0, 8, 3.0, 9);
	// Level 2 is not a floating length: echoed, nothing consumed.
	gives("%llf9", "%llf%d", 9);
}

TEST_F(format, unrecognised_conversions_are_echoed_and_counted)
{
	gives("%q", "%q");
	gives("%5q|%-08.3lq", "%5q|%-08.3lq");
	gives("%lllx %hhhd %llln %F", "%lllx %hhhd %llln %F");
	gives("%w%y", "%w%y");
	// Arguments taken by * before the letter stay taken.
	gives("%*q4", "%*q%d", 3, 4);
	gives("%|%|%", "%%|%5%|%-05.2%");
}

// An unfinished conversion at the end of the format is echoed as far as
// it goes, and the scan stops at the terminator.
TEST_F(format, format_ending_inside_a_conversion)
{
	gives("abc%", "abc%");
	gives("%5", "%5");
	gives("x%l", "x%l");
	gives("%.", "%.");
	gives("%-0#+ 12.3hl", "%-0#+ 12.3hl");
	gives("%.*", "%.*", 3);
}

TEST_F(format, count_store_at_each_level)
{
	struct row {
		const char *fmt;
		unsigned long long stored; // the cell started as all 0xa5
	} rows[] = {
		{"abc%hhndef", 0xa5a5a5a5a5a5a503ULL},
		{"abc%hndef", 0xa5a5a5a5a5a50003ULL},
		{"abc%ndef", 0xa5a5a5a500000003ULL},
		{"abc%lndef", 0xa5a5a5a500000003ULL},
		{"abc%zndef", 0xa5a5a5a500000003ULL},
		{"abc%llndef", 3},
		{"abc%jndef", 3},
	};
	for (const row &t : rows) {
		SCOPED_TRACE(t.fmt);
		unsigned long long cell = 0xa5a5a5a5a5a5a5a5ULL;
		char buf[16];
		EXPECT_EQ(format_mem(buf, NO_LIMIT, t.fmt, &cell), 6);
		EXPECT_STREQ(buf, "abcdef");
		EXPECT_EQ(cell, t.stored);
	}

	// The count includes characters beyond the limit; it is truncated to
	// the level's width.
	char none[1] = {GUARD};
	signed char c = 0;
	short h = 0;
	EXPECT_EQ(format_mem(none, 0, "%300d%hhn%69700d%hn", 1, &c, 1, &h), 70000);
	EXPECT_EQ(c, (signed char)300);
	EXPECT_EQ(h, (short)70000);
	// Echoed text counts too.
	int k = 0;
	EXPECT_EQ(format_mem(none, 0, "%q%n", &k), 2);
	EXPECT_EQ(k, 2);
}

TEST_F(format, memory_mode_limits)
{
	struct row {
		size_t n;
		const char *fmt;
		const char *stored;
		int produced;
	} rows[] = {
		{0, "abcdef", "", 6},					// room for the null alone
		{3, "abcdef", "abc", 6},    {6, "abcdef", "abcdef", 6}, // exact fit: n characters and the null
		{7, "abcdef", "abcdef", 6}, {NO_LIMIT, "abcdef", "abcdef", 6}, {0, "", "", 0},
		{4, "ab%5dcd", "ab  ", 9}, // the limit falls inside a field
		{2, "x%q", "x%", 3},	   // and inside an echo
		{5, "%d%s", "42678", 7},
	};
	for (const row &t : rows) {
		SCOPED_TRACE(testing::Message() << "n " << (long long)t.n << " format " << t.fmt);
		char buf[32];
		memset(buf, GUARD, sizeof buf);
		int r = format_mem(buf, t.n, t.fmt, 42, "67890"); // unused arguments are harmless
		EXPECT_EQ(r, t.produced);
		size_t len = strlen(t.stored);
		EXPECT_EQ(std::string(buf, len), t.stored);
		EXPECT_EQ(buf[len], '\0');
		for (size_t i = len + 1; i < sizeof buf; i++)
			ASSERT_EQ(buf[i], GUARD) << "byte " << i << " written";
		// A null buffer is measured alone: the same count, nothing stored.
		EXPECT_EQ(format_mem(nullptr, t.n, t.fmt, 42, "67890"), t.produced);
	}
}

} // namespace
