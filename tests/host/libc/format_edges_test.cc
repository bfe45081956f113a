// The formatter at the extremes of its arithmetic, built with the sanitizers
// so that a signed overflow fails the test instead of passing unseen: widths
// of INT_MIN with a sign or prefix, the largest precision with %#o, the
// buffer limit of 0, which stores the terminator alone, and a null buffer,
// which is measured without a store.
#include "q7c.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

constexpr char GUARD = 0x5a;

// Fields of about 2^31 characters, cut at a limit of 8: the first 8 and the
// count. The count no longer fits an int; it comes back wrapped, as the
// engine's size_t count converted.
TEST(format_edges, widths_and_precisions_at_the_int_limits)
{
	constexpr size_t LIMIT = 8;
	const size_t field = (size_t)INT_MAX + 1; // -INT_MIN, the width's magnitude
	struct row {
		const char *fmt;
		int star; // the * argument, when the format takes one
		const char *stored;
		size_t produced;
	} rows[] = {
		// A negative width left-justifies; with the zero flag and a sign
		// the width minus the sign is where it used to overflow.
		{"%0+*d|", INT_MIN, "+5      ", field + 1},
		{"%0 *d|", INT_MIN, " 5      ", field + 1},
		{"%#0*x|", INT_MIN, "0x5     ", field + 1},
		// '-' before * negates INT_MIN, which stays INT_MIN.
		{"%-0+*d|", INT_MIN, "+5      ", field + 1},
		// Digits wrap to INT_MIN the same way.
		{"%0+2147483648d|", 0, "+5      ", field + 1},
		{"%#02147483648x|", 0, "0x5     ", field + 1},
		// %#o adds its 0 on top of the largest precision.
		{"%#.2147483647o|", 0, "00000000", field + 1},
		{"%#.*o|", INT_MAX, "00000000", field + 1},
	};
	for (const row &t : rows) {
		SCOPED_TRACE(t.fmt);
		char buf[LIMIT + 8];
		memset(buf, GUARD, sizeof buf);
		bool star = strchr(t.fmt, '*') != nullptr;
		int r = star ? format_mem(buf, LIMIT, t.fmt, t.star, 5) : format_mem(buf, LIMIT, t.fmt, 5);
		EXPECT_EQ(r, (int)t.produced);
		EXPECT_EQ(std::string(buf, LIMIT), t.stored);
		EXPECT_EQ(buf[LIMIT], '\0');
		EXPECT_EQ(buf[LIMIT + 1], GUARD);
	}
}

// Limit 0: every character is counted, and only the terminator stored, so
// a caller always gets a terminated string. A null buffer (a call that
// measures first) is never written, whatever the limit; a store through it
// would end the test.
TEST(format_edges, limit_zero_stores_the_terminator_and_null_output_nothing)
{
	char buf[8];
	int k = 0;
	struct row {
		const char *fmt;
		int produced;
	} rows[] = {{"ab%dc%q%n", 7}, {"", 0}, {"%5d|%-4q", 10}, {"%%", 1}};
	for (const row &t : rows) {
		SCOPED_TRACE(t.fmt);
		memset(buf, GUARD, sizeof buf);
		EXPECT_EQ(format_mem(buf, 0, t.fmt, 42, &k), t.produced);
		EXPECT_EQ(buf[0], '\0');
		for (size_t i = 1; i < sizeof buf; i++)
			EXPECT_EQ(buf[i], GUARD) << "byte " << i;
		for (size_t n : {(size_t)0, (size_t)1, (size_t)5, (size_t)-1})
			EXPECT_EQ(format_mem(nullptr, n, t.fmt, 42, &k), t.produced)
				<< "limit " << (long long)n;
	}
	// The count store still works when nothing else is stored.
	k = 0;
	EXPECT_EQ(format_mem(nullptr, (size_t)-1, "ab%dc%q%n", 42, &k), 7);
	EXPECT_EQ(k, 7);
}

} // namespace
