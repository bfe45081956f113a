// The printf family beside printf and vfprintf, and the string and
// character writers, against the host's C library and on the twin's UART.
#include "q7c.h"
#include "../../target/include/int_widths.h"

#include <gtest/gtest.h>
#include <sim/sim.h>

#include <limits>
#include <string>

namespace {

using q7c::FILE;

struct stdio : ::testing::Test {
	void SetUp() override { sim::reset(); }
};

// Formats on which the engine and C agree, each with its arguments.
#define FORMATS(X) \
	X("") \
	X("plain text, no conversion") \
	X("INITTASK: Handling fault from %d.\n", 12) \
	X("%-8s|%08x|%+d|%llu", "pager", 0x1f00u, 42, 12345678901234567ULL) \
	X("%c%c%5d%%%s", 'a', 'b', -42, "") \
	X("%lld %llx %.3s", -9223372036854775807LL - 1, 0xfedcba9876543210ULL, "abcdef")

// snprintf and vsnprintf into every size from 0 to past the text's length:
// the same return value and the same bytes as the host's, nothing stored
// past the size, and for size 0 nothing at all, with or without a buffer.
int our_vsnprintf(char *s, size_t n, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	const int r = q7c::q7c_vsnprintf(s, n, fmt, ap);
	va_end(ap);
	return r;
}

template <class... A>
void every_size(const char *fmt, A... args)
{
	const int len = snprintf(nullptr, 0, fmt, args...);
	ASSERT_GE(len, 0);
	EXPECT_EQ(q7c::q7c_snprintf(nullptr, 0, fmt, args...), len) << fmt;
	EXPECT_EQ(our_vsnprintf(nullptr, 0, fmt, args...), len) << fmt;
	for (size_t size = 0; size <= (size_t)len + 2; size++) {
		char ours[128], vours[128], host[128];
		ASSERT_LT((size_t)len + 2, sizeof ours);
		memset(ours, 0x5a, sizeof ours);
		memset(vours, 0x5a, sizeof vours);
		memset(host, 0x5a, sizeof host);
		EXPECT_EQ(q7c::q7c_snprintf(ours, size, fmt, args...), len) << fmt << " size " << size;
		EXPECT_EQ(our_vsnprintf(vours, size, fmt, args...), len) << fmt << " size " << size;
		snprintf(host, size, fmt, args...);
		EXPECT_EQ(std::string(ours, sizeof ours), std::string(host, sizeof host))
			<< fmt << " size " << size;
		EXPECT_EQ(std::string(vours, sizeof vours), std::string(host, sizeof host))
			<< "vsnprintf: " << fmt << " size " << size;
	}
}

TEST_F(stdio, snprintf_every_size_as_the_host_and_size_0_stores_nothing)
{
#define X(...) every_size(__VA_ARGS__);
	FORMATS(X)
#undef X
}

int our_vsprintf(char *s, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	const int r = q7c::q7c_vsprintf(s, fmt, ap);
	va_end(ap);
	return r;
}

template <class... A>
void unlimited(const char *fmt, A... args)
{
	char ours[128], vours[128], host[128];
	memset(ours, 0x5a, sizeof ours);
	memset(vours, 0x5a, sizeof vours);
	memset(host, 0x5a, sizeof host);
	const int len = sprintf(host, fmt, args...);
	EXPECT_EQ(q7c::q7c_sprintf(ours, fmt, args...), len) << fmt;
	EXPECT_EQ(our_vsprintf(vours, fmt, args...), len) << fmt;
	EXPECT_EQ(std::string(ours, sizeof ours), std::string(host, sizeof host)) << fmt;
	EXPECT_EQ(std::string(vours, sizeof vours), std::string(host, sizeof host)) << fmt;
}

TEST_F(stdio, sprintf_as_the_host)
{
#define X(...) unlimited(__VA_ARGS__);
	FORMATS(X)
#undef X
}

// The format macros of <inttypes.h> with each width's extremes, through
// snprintf on both sides; -Wformat checks every macro against its type.

TEST_F(stdio, every_width_format_macro_prints_as_the_host)
{
#define SAME(w, S, U) \
	for (S s : {std::numeric_limits<S>::min(), (S)-1, std::numeric_limits<S>::max()}) { \
		const U u = (U)s; \
		char ours[128], host[128]; \
		const int r = q7c::q7c_snprintf(ours, sizeof ours, \
						"%" PRId##w " %" PRIi##w " %" PRIu##w " %" PRIo##w \
						" %" PRIx##w " %" PRIX##w, \
						s, s, u, u, u, u); \
		snprintf(host, sizeof host, \
			 "%" PRId##w " %" PRIi##w " %" PRIu##w " %" PRIo##w " %" PRIx##w " %" PRIX##w, s, s, \
			 u, u, u, u); \
		EXPECT_EQ(r, (int)strlen(host)) << #w; \
		EXPECT_STREQ(ours, host) << #w; \
	}
	INT_WIDTHS(SAME)
#undef SAME
}

// A stream into a string, that takes at most `per_call` bytes a call and
// refuses everything once `budget` bytes are in.
struct string_stream {
	std::string taken;
	size_t per_call = (size_t)-1;
	size_t budget = (size_t)-1;
	FILE file{};

	string_stream()
	{
		file.handle = this;
		file.write_fn = write;
	}
	static size_t write(void *data, long, size_t count, void *handle)
	{
		auto *s = (string_stream *)handle;
		const size_t k = std::min({count, s->per_call, s->budget - s->taken.size()});
		s->taken.append((const char *)data, k);
		return k;
	}
};

int our_vprintf(const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	const int r = q7c::q7c_vprintf(fmt, ap);
	va_end(ap);
	return r;
}

TEST_F(stdio, fprintf_to_any_stream_and_vprintf_to_stdout)
{
	string_stream s;
	EXPECT_EQ(q7c::q7c_fprintf(&s.file, "%s %d|%5x", "fault", -3, 0xabu), 14);
	EXPECT_EQ(s.taken, "fault -3|   ab");
	EXPECT_EQ(s.file.current_pos, 14);
	EXPECT_EQ(our_vprintf("%d-%s\n", 7, "up"), 5);
	EXPECT_EQ(q7c::q7c_fprintf(q7c::q7c_stderr, "!"), 1);
	EXPECT_EQ(sim::console(), "7-up\n\r!");
}

// GCC turns printf("text\n") into puts("text") and printf("\n") into
// putchar('\n'): each must print what that printf would.
TEST_F(stdio, puts_fputs_putc_and_putchar_on_the_console)
{
	const long start = q7c::q7c_stdout->current_pos;
	EXPECT_GE(q7c::q7c_puts("INITTASK: Synced."), 0);
	EXPECT_GE(q7c::q7c_puts(""), 0);
	EXPECT_GE(q7c::q7c_fputs("100%d", q7c::q7c_stdout), 0); // no conversion in fputs
	EXPECT_EQ(q7c::q7c_putchar('\n'), '\n');
	EXPECT_EQ(q7c::q7c_putc(0x141, q7c::q7c_stderr), 0x41); // the byte written, as C's putc
	EXPECT_EQ(q7c::q7c_putchar(-1), 0xff);			// not EOF: it was written
	EXPECT_EQ(q7c::q7c_fputs("", q7c::q7c_stdout), 0);
	EXPECT_EQ(sim::console(), "INITTASK: Synced.\n\r\n\r100%d\n\rA\xff");
	EXPECT_EQ(q7c::q7c_stdout->current_pos - start, 17 + 1 + 1 + 5 + 1 + 1);
}

// A stream that takes a byte at a time gets the whole string; one that
// stops taking makes fputs fail, with the bytes it did take counted.
TEST_F(stdio, fputs_fails_only_when_the_stream_does_not_take_every_byte)
{
	string_stream slow;
	slow.per_call = 1;
	EXPECT_GE(q7c::q7c_fputs("slowly", &slow.file), 0);
	EXPECT_EQ(slow.taken, "slowly");

	string_stream full;
	full.budget = 3;
	EXPECT_EQ(q7c::q7c_fputs("refused", &full.file), EOF);
	EXPECT_EQ(full.taken, "ref");
	EXPECT_EQ(full.file.current_pos, 3);
	EXPECT_EQ(q7c::q7c_putc('x', &full.file), EOF);
	EXPECT_EQ(q7c::q7c_fputs("x", q7c::q7c_stdin), EOF);
}

} // namespace
