// The string family against the host's C library: each row of the table
// runs one call on both, on two copies of the same random arena, and the
// results (a sign, a length or a position) and every byte of the arenas
// must agree. Random lengths up to some 2000 bytes, every alignment of
// either area, bytes with the top bit set, nulls sprinkled or none, and
// overlapping areas for memmove.
#include "q7c.h"

#include "../seeded.h"

#include <gtest/gtest.h>
#include <q7/arch/arm/types.h>

#include <random>
#include <string>
#include <utility>

namespace {

// One set of the functions under test, the runtime's or the host's.
struct lib {
	void *(*memmove)(void *, const void *, size_t);
	void *(*memcpy)(void *, const void *, size_t);
	int (*memcmp)(const void *, const void *, size_t);
	void *(*memchr)(const void *, int, size_t);
	size_t (*strlen)(const char *);
	size_t (*strnlen)(const char *, size_t);
	int (*strcmp)(const char *, const char *);
	int (*strncmp)(const char *, const char *, size_t);
	char *(*strcpy)(char *, const char *);
	char *(*strncpy)(char *, const char *, size_t);
	char *(*strcat)(char *, const char *);
	char *(*strncat)(char *, const char *, size_t);
	char *(*strchr)(const char *, int);
	char *(*strrchr)(const char *, int);
	char *(*strstr)(const char *, const char *);
	size_t (*strspn)(const char *, const char *);
	size_t (*strcspn)(const char *, const char *);
	char *(*strpbrk)(const char *, const char *);
};

const lib ours = {q7c::q7c_memmove, q7c::q7c_memcpy, q7c::q7c_memcmp, q7c::q7c_memchr,
		  q7c::q7c_strlen,  q7c::q7c_strnlen, q7c::q7c_strcmp, q7c::q7c_strncmp,
		  q7c::q7c_strcpy,  q7c::q7c_strncpy, q7c::q7c_strcat, q7c::q7c_strncat,
		  q7c::q7c_strchr,  q7c::q7c_strrchr, q7c::q7c_strstr, q7c::q7c_strspn,
		  q7c::q7c_strcspn, q7c::q7c_strpbrk};

// The host's, through lambdas: C++ overloads several of them on const.
const lib host = {
	::memmove,
	::memcpy,
	::memcmp,
	[](const void *s, int c, size_t n) { return (void *)::memchr(s, c, n); },
	::strlen,
	::strnlen,
	::strcmp,
	::strncmp,
	::strcpy,
	::strncpy,
	::strcat,
	::strncat,
	[](const char *s, int c) { return (char *)::strchr(s, c); },
	[](const char *s, int c) { return (char *)::strrchr(s, c); },
	[](const char *h, const char *n) { return (char *)::strstr(h, n); },
	::strspn,
	::strcspn,
	[](const char *s, const char *a) { return (char *)::strpbrk(s, a); },
};

// Two regions of an arena: A at REGION_A, B at REGION_B, each AREA bytes,
// with room to spare for an area's offset (0 to 7) and a string's
// terminator; the arena's last byte stays null.
constexpr size_t AREA = 2048, REGION_A = 64, REGION_B = REGION_A + AREA + 64;
constexpr size_t ARENA = REGION_B + AREA + 64;

// One call's inputs, drawn at random: where in A and B the areas start, a
// length, a byte to look for.
struct call {
	size_t a, b; // offsets into the arena
	size_t n;
	int c;
	size_t gap; // memmove: the source's distance from the destination, either way
};

// Each row: the call on one arena through one lib; returns its result as a
// number to compare (a position in the arena, -1 for none, a sign or a
// length). The rows that write must write the same bytes.
using row_fn = long (*)(const lib &, u8 *arena, const call &);

long at(const u8 *arena, const void *p)
{
	return p ? (long)((const u8 *)p - arena) : -1;
}

int sign(int v)
{
	return (v > 0) - (v < 0);
}

char *str(u8 *arena, size_t off)
{
	return (char *)arena + off;
}

struct row {
	const char *name;
	row_fn run;
};

const row rows[] = {
	{"memmove", [](const lib &l, u8 *m, const call &k) {
		 // Source and destination both in A, gap apart in either direction,
		 // so that they overlap whenever gap < n.
		 u8 *d = m + k.a, *s = m + k.a + k.gap;
		 if (k.c & 1)
			 std::swap(d, s);
		 return at(m, l.memmove(d, s, k.n));
	 }},
	{"memcmp", [](const lib &l, u8 *m, const call &k) { return (long)sign(l.memcmp(m + k.a, m + k.b, k.n)); }},
	{"memchr", [](const lib &l, u8 *m, const call &k) { return at(m, l.memchr(m + k.a, k.c, k.n)); }},
	{"strlen", [](const lib &l, u8 *m, const call &k) { return (long)l.strlen(str(m, k.a)); }},
	{"strnlen", [](const lib &l, u8 *m, const call &k) { return (long)l.strnlen(str(m, k.a), k.n); }},
	{"strcmp", [](const lib &l, u8 *m, const call &k) { return (long)sign(l.strcmp(str(m, k.a), str(m, k.b))); }},
	{"strncmp",
	 [](const lib &l, u8 *m, const call &k) { return (long)sign(l.strncmp(str(m, k.a), str(m, k.b), k.n)); }},
	{"strcpy", [](const lib &l, u8 *m, const call &k) { return at(m, l.strcpy(str(m, k.a), str(m, k.b))); }},
	{"strncpy", [](const lib &l, u8 *m, const call &k) { return at(m, l.strncpy(str(m, k.a), str(m, k.b), k.n)); }},
	{"strcat", [](const lib &l, u8 *m, const call &k) { return at(m, l.strcat(str(m, k.a), str(m, k.b))); }},
	{"strncat", [](const lib &l, u8 *m, const call &k) { return at(m, l.strncat(str(m, k.a), str(m, k.b), k.n)); }},
	{"strchr", [](const lib &l, u8 *m, const call &k) { return at(m, l.strchr(str(m, k.a), k.c)); }},
	{"strrchr", [](const lib &l, u8 *m, const call &k) { return at(m, l.strrchr(str(m, k.a), k.c)); }},
	{"strstr", [](const lib &l, u8 *m, const call &k) { return at(m, l.strstr(str(m, k.a), str(m, k.b))); }},
	{"strspn", [](const lib &l, u8 *m, const call &k) { return (long)l.strspn(str(m, k.a), str(m, k.b)); }},
	{"strcspn", [](const lib &l, u8 *m, const call &k) { return (long)l.strcspn(str(m, k.a), str(m, k.b)); }},
	{"strpbrk", [](const lib &l, u8 *m, const call &k) { return at(m, l.strpbrk(str(m, k.a), str(m, k.b))); }},
};

// A random arena and call. Lengths run from 0 to near AREA, short ones
// more often; A's string and B's are null-terminated within their regions,
// short enough that strcat's result fits in A. B is often a copy of A's
// start with a byte changed, so that comparisons and searches run deep.
struct draw {
	std::mt19937_64 rng;
	explicit draw(uint64_t seed) : rng(seed) {}

	size_t upto(size_t n) { return (size_t)(rng() % (n + 1)); }

	size_t length()
	{
		switch (upto(3)) {
		case 0: return upto(8);
		case 1: return upto(64);
		default: return upto(AREA / 2 - 16);
		}
	}

	call make(u8 *arena)
	{
		// Bytes: any, the top bit set often; or a small alphabet, so that
		// sets and needles match; nulls none, rare or frequent.
		const bool small = upto(1);
		const unsigned nulls = (unsigned[]){0, 0, 64, 8}[upto(3)];
		for (size_t i = 0; i < ARENA; i++) {
			u8 v = small ? (u8)("ab\xe1\xff"[upto(3)]) : (u8)(1 + upto(254));
			if (nulls && upto(nulls - 1) == 0)
				v = 0;
			arena[i] = v;
		}
		arena[ARENA - 1] = 0;

		call k;
		k.a = REGION_A + upto(7);
		k.b = REGION_B + upto(7);
		const size_t la = length(), lb = length();
		if (upto(1)) { // B starts as a copy of A, perhaps with one change
			for (size_t i = 0; i < lb; i++)
				arena[k.b + i] = arena[k.a + i];
			if (lb && upto(1))
				arena[k.b + upto(lb - 1)] ^= (u8)(1 + upto(254));
		}
		arena[k.a + la] = 0;
		arena[k.b + lb] = 0;
		if (upto(2) == 0) // a short needle or set
			arena[k.b + upto(6)] = 0;
		k.n = upto(3) ? length() : la + upto(2) - 1;
		if (k.n > AREA - 8)
			k.n = AREA - 8;
		// The byte: one of A's string, the null, or any value, also beyond
		// a char (the functions look for it converted to one).
		switch (upto(3)) {
		case 0: k.c = arena[k.a + upto(la)]; break;
		case 1: k.c = 0; break;
		case 2: k.c = (int)(rng() % 0x300) - 0x100; break;
		default: k.c = 0x100 | arena[k.a + upto(la)]; break;
		}
		k.gap = upto(1) ? upto(16) : upto(AREA / 2 - 8);
		if (k.a + k.gap + k.n > REGION_B) // memmove's areas stay in A's region
			k.n = REGION_B - k.a - k.gap;
		return k;
	}
};

TEST(string_family, agrees_with_the_host_library)
{
	static u8 drawn[ARENA], mine[ARENA], theirs[ARENA];
	const uint64_t steps = seeded::steps(3000);
	for (uint64_t seed : seeded::seeds(1, 3)) {
		draw d(seed);
		for (uint64_t step = 0; step < steps; step++) {
			const call k = d.make(drawn);
			for (const row &r : rows) {
				memcpy(mine, drawn, ARENA);
				memcpy(theirs, drawn, ARENA);
				const long want = r.run(host, theirs, k);
				const long got = aligned_only([&] { return r.run(ours, mine, k); });
				size_t i = 0;
				while (i < ARENA && mine[i] == theirs[i])
					i++;
				if (got == want && i == ARENA)
					continue;
				FAIL() << r.name << ", seed " << seed << " step " << step << ": a +" << k.a
				       << " b +" << k.b << " n " << k.n << " c " << k.c << " gap " << k.gap
				       << ": result " << got << ", the host's " << want << "; arenas equal up to byte "
				       << i;
			}
		}
	}
}

// The ARM run-time ABI's helpers, which other compilers call in place of
// memcpy, memmove and memset: each against the plain function on the same
// bytes, memset's and memclr's with the length before the byte.
extern "C" {
void __aeabi_memcpy(void *, const void *, size_t);
void __aeabi_memcpy4(void *, const void *, size_t);
void __aeabi_memcpy8(void *, const void *, size_t);
void __aeabi_memmove(void *, const void *, size_t);
void __aeabi_memmove4(void *, const void *, size_t);
void __aeabi_memmove8(void *, const void *, size_t);
void __aeabi_memset(void *, size_t, int);
void __aeabi_memset4(void *, size_t, int);
void __aeabi_memset8(void *, size_t, int);
void __aeabi_memclr(void *, size_t);
void __aeabi_memclr4(void *, size_t);
void __aeabi_memclr8(void *, size_t);
}

TEST(string_family, run_time_abi_helpers)
{
	using helper = void (*)(u8 *m);
	struct {
		const char *name;
		helper ours, plain;
	} cases[] = {
		{"memcpy", [](u8 *m) { __aeabi_memcpy(m + 1, m + 40, 21); },
		 [](u8 *m) { memcpy(m + 1, m + 40, 21); }},
		{"memcpy4", [](u8 *m) { __aeabi_memcpy4(m + 4, m + 40, 24); },
		 [](u8 *m) { memcpy(m + 4, m + 40, 24); }},
		{"memcpy8", [](u8 *m) { __aeabi_memcpy8(m + 8, m + 40, 24); },
		 [](u8 *m) { memcpy(m + 8, m + 40, 24); }},
		{"memmove", [](u8 *m) { __aeabi_memmove(m + 3, m, 37); },
		 [](u8 *m) { memmove(m + 3, m, 37); }},
		{"memmove4", [](u8 *m) { __aeabi_memmove4(m + 4, m, 36); },
		 [](u8 *m) { memmove(m + 4, m, 36); }},
		{"memmove8", [](u8 *m) { __aeabi_memmove8(m, m + 8, 40); },
		 [](u8 *m) { memmove(m, m + 8, 40); }},
		{"memset", [](u8 *m) { __aeabi_memset(m + 1, 19, 0x1a5); },
		 [](u8 *m) { memset(m + 1, 0x1a5, 19); }},
		{"memset4", [](u8 *m) { __aeabi_memset4(m + 4, 20, 0x5a); },
		 [](u8 *m) { memset(m + 4, 0x5a, 20); }},
		{"memset8", [](u8 *m) { __aeabi_memset8(m + 8, 24, 0xff); },
		 [](u8 *m) { memset(m + 8, 0xff, 24); }},
		{"memclr", [](u8 *m) { __aeabi_memclr(m + 3, 29); }, [](u8 *m) { memset(m + 3, 0, 29); }},
		{"memclr4", [](u8 *m) { __aeabi_memclr4(m + 4, 28); }, [](u8 *m) { memset(m + 4, 0, 28); }},
		{"memclr8", [](u8 *m) { __aeabi_memclr8(m + 8, 32); }, [](u8 *m) { memset(m + 8, 0, 32); }},
	};
	for (const auto &c : cases) {
		alignas(8) u8 got[64], want[64];
		for (size_t i = 0; i < sizeof got; i++)
			got[i] = want[i] = (u8)(0x80 + i * 7);
		c.ours(got);
		c.plain(want);
		EXPECT_EQ(std::string((char *)got, sizeof got), std::string((char *)want, sizeof want))
			<< "__aeabi_" << c.name;
	}
}

// What the random draws rarely meet: the empty cases and the terminator's
// own place, with the runtime's results spelled out.
TEST(string_family, edges)
{
	const char *s = "abcabc";
	EXPECT_EQ(q7c::q7c_strchr(s, 0), s + 6);
	EXPECT_EQ(q7c::q7c_strrchr(s, 0), s + 6);
	EXPECT_EQ(q7c::q7c_strrchr(s, 'b'), s + 4);
	EXPECT_EQ(q7c::q7c_strstr(s, ""), s);
	EXPECT_NE(q7c::q7c_strstr("", ""), nullptr); // found, not null
	EXPECT_EQ(q7c::q7c_strstr(s, "cab"), s + 2);
	EXPECT_EQ(q7c::q7c_strstr(s, "abcabcd"), nullptr);
	EXPECT_EQ(q7c::q7c_strpbrk(s, ""), nullptr);
	EXPECT_EQ(q7c::q7c_strspn(s, ""), 0u);
	EXPECT_EQ(q7c::q7c_strcspn(s, ""), 6u);
	EXPECT_EQ(q7c::q7c_memcmp(s, "x", 0), 0);
	EXPECT_EQ(q7c::q7c_memchr(s, 'a', 0), nullptr);
	EXPECT_EQ(q7c::q7c_strncmp("ab", "ac", 1), 0);
	EXPECT_LT(q7c::q7c_strcmp("a", "a\x80"), 0); // bytes compare as unsigned char
	EXPECT_GT(q7c::q7c_memcmp("\x80", "\x7f", 1), 0);

	char buf[8] = "xxxxxxx";
	EXPECT_EQ(q7c::q7c_strncpy(buf, "ab", 5), buf); // pads with nulls up to n
	EXPECT_EQ(std::string(buf, 8), std::string("ab\0\0\0xx\0", 8));
	EXPECT_EQ(q7c::q7c_strncat(buf, "cdef", 2), buf); // always terminated
	EXPECT_EQ(std::string(buf, 8), std::string("abcd\0xx\0", 8));
}

} // namespace
