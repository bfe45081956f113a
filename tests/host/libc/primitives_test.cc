// memset, memcpy and strlen against byte-by-byte references, with guard
// bytes on both sides of every area.
#include "q7c.h"

#include <gtest/gtest.h>
#include <q7/arch/arm/types.h>

#include <string>
#include <vector>

namespace {

// Bytes left before every area: a write outside it shows as a changed byte.
constexpr int GUARD = 32;

// A page-aligned arena filled with a pattern, and the image it must have.
struct arena {
	alignas(4096) u8 bytes[3 * 4096];
	u8 want[sizeof bytes];

	void fill(u8 seed)
	{
		for (size_t i = 0; i < sizeof bytes; i++)
			bytes[i] = want[i] = (u8)(seed + i * 7);
	}
	void check(const char *what)
	{
		size_t i = 0;
		while (i < sizeof bytes && bytes[i] == want[i])
			i++;
		ASSERT_EQ(i, sizeof bytes)
			<< what << ": byte " << i << " is " << (int)bytes[i] << ", not " << (int)want[i];
	}
};

arena A, B;

void *set(void *s, int c, size_t n)
{
	return aligned_only([&] { return q7c::q7c_memset(s, c, n); });
}

void *copy(void *d, const void *s, size_t n)
{
	return aligned_only([&] { return q7c::q7c_memcpy(d, s, n); });
}

TEST(primitives, memset_every_alignment_and_length)
{
	for (int c : {0x00, 0xa5, 0x1ff, -1}) {
		for (size_t align = 0; align < 8; align++) {
			for (size_t n = 0; n <= 64; n++) {
				A.fill(0xc3);
				u8 *s = A.bytes + GUARD + align;
				for (size_t i = 0; i < n; i++)
					A.want[GUARD + align + i] = (u8)c;
				ASSERT_EQ(set(s, c, n), s);
				std::string what = "c " + std::to_string(c) + " align " +
						   std::to_string(align) + " n " + std::to_string(n);
				A.check(what.c_str());
				if (HasFatalFailure())
					return;
			}
		}
	}
}

TEST(primitives, memcpy_every_alignment_pair_and_length)
{
	for (size_t da = 0; da < 4; da++) {
		for (size_t sa = 0; sa < 4; sa++) {
			for (size_t n = 0; n <= 64; n++) {
				A.fill(0xc3);
				B.fill(0x11);
				u8 *d = A.bytes + GUARD + da;
				const u8 *s = B.bytes + GUARD + sa;
				for (size_t i = 0; i < n; i++)
					A.want[GUARD + da + i] = s[i];
				ASSERT_EQ(copy(d, s, n), d);
				std::string what = "dst align " + std::to_string(da) + " src align " +
						   std::to_string(sa) + " n " + std::to_string(n);
				A.check(what.c_str());
				B.check("source");
				if (HasFatalFailure())
					return;
			}
		}
	}
}

TEST(primitives, whole_pages)
{
	u8 *page = A.bytes + 4096;
	A.fill(0xc3);
	for (size_t i = 0; i < 4096; i++)
		A.want[4096 + i] = 0xff;
	ASSERT_EQ(set(page, 0x1ff, 4096), page);
	A.check("memset of a page");

	A.fill(0xc3);
	B.fill(0x3b);
	for (size_t i = 0; i < 4096; i++)
		A.want[4096 + i] = B.bytes[4096 + i];
	ASSERT_EQ(copy(page, B.bytes + 4096, 4096), page);
	A.check("memcpy of a page");
	B.check("source page");

	// A page-sized clear that starts off a word boundary.
	A.fill(0xc3);
	for (size_t i = 0; i < 4096; i++)
		A.want[4097 + i] = 0;
	set(A.bytes + 4097, 0, 4096);
	A.check("memset of an unaligned page");
}

TEST(primitives, strlen_counts_to_the_first_null)
{
	EXPECT_EQ(q7c::q7c_strlen(""), 0u);
	EXPECT_EQ(q7c::q7c_strlen("a"), 1u);
	EXPECT_EQ(q7c::q7c_strlen("ab\0cd"), 2u);
	EXPECT_EQ(q7c::q7c_strlen("\x80\xff\x01"), 3u); // high bytes are not terminators
	std::vector<char> big(5000, 'x');
	big.back() = '\0';
	for (size_t off = 0; off < 4; off++)
		EXPECT_EQ(q7c::q7c_strlen(big.data() + off), big.size() - 1 - off);
}

} // namespace
