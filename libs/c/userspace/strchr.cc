// strchr, strrchr: a byte in a string, the terminator included (searching
// for '\0' finds it).
#include <stdint.h>
#include <string.h>

#include <q7/arch/arm/types.h>

namespace {

#ifdef __arm__
// Word access to memory of any type.
typedef u32 __attribute__((may_alias)) word;

// From the doubleword-aligned p, the first doubleword that may hold a null
// or the byte whose copies fill `pattern`. Whole aligned doublewords only,
// so that no load leaves the page of the string's last byte.
//
// A byte x of a word w is null when x - 1 sets its top bit; it is the byte
// looked for when (x ^ the byte) - 1 does. Both tests take in bytes from
// 0x81 up as well (and a byte above a hit), which only sends the caller's
// byte scan to a doubleword that holds no hit; text is ASCII, so that is
// rare. A doubleword in 12 instructions: 1.5 a byte.
__attribute__((noinline)) const unsigned char *next_candidate(const unsigned char *p, u32 pattern)
{
	const u32 ones = 0x01010101;
	u32 t0, t1;
	asm volatile("1:	ldmia	%[p]!, {r4, r5}\n"
		     "	eor	%[t0], r4, %[pat]\n"
		     "	sub	%[t0], %[t0], %[ones]\n"
		     "	sub	%[t1], r4, %[ones]\n"
		     "	orr	%[t0], %[t0], %[t1]\n"
		     "	eor	%[t1], r5, %[pat]\n"
		     "	sub	%[t1], %[t1], %[ones]\n"
		     "	orr	%[t0], %[t0], %[t1]\n"
		     "	sub	%[t1], r5, %[ones]\n"
		     "	orr	%[t0], %[t0], %[t1]\n"
		     "	tst	%[t0], %[ones], lsl #7\n"
		     "	beq	1b\n"
		     "	sub	%[p], %[p], #8\n"
		     : [p] "+r"(p), [t0] "=&r"(t0), [t1] "=&r"(t1)
		     : [pat] "r"(pattern), [ones] "r"(ones)
		     : "r4", "r5", "cc", "memory");
	return p;
}
#endif

} // namespace

extern "C" char *strchr(const char *s, int c)
{
	const unsigned char x = (unsigned char)c;
	const unsigned char *p = (const unsigned char *)s;
#ifdef __arm__
	// Bytes up to a doubleword boundary, then candidate doublewords, each
	// scanned byte by byte; one without a hit sends the search on.
	for (; (uintptr_t)p & 7; p++) {
		if (*p == x)
			return (char *)p;
		if (*p == '\0')
			return nullptr;
	}
	for (;;) {
		p = next_candidate(p, x * 0x01010101u);
		for (const unsigned char *end = p + 8; p < end; p++) {
			if (*p == x)
				return (char *)p;
			if (*p == '\0')
				return nullptr;
		}
	}
#else
	for (;; p++) {
		if (*p == x)
			return (char *)p;
		if (*p == '\0')
			return nullptr;
	}
#endif
}

extern "C" char *strrchr(const char *s, int c)
{
	const char x = (char)c;
	const char *last = nullptr;
	do {
		if (*s == x)
			last = s;
	} while (*s++ != '\0');
	return (char *)last;
}
