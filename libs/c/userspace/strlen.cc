// strlen: bytes before the terminating null.
#include <stdint.h>
#include <string.h>

#include <q7/arch/arm/types.h>

#ifdef __arm__
namespace {

typedef u32 __attribute__((may_alias)) word;

constexpr u32 ONES = 0x01010101u;

} // namespace
#endif

extern "C" size_t strlen(const char *s)
{
	const char *p = s;
#ifdef __arm__
	// Bytes up to a word boundary, a word up to an 8-byte boundary, then two
	// words per pass (8 instructions per 8 bytes). Aligned loads never leave
	// the page of the string's last byte.
	if ((uintptr_t)p & 3) [[unlikely]] {
		for (; (uintptr_t)p & 3; p++)
			if (!*p)
				return (size_t)(p - s);
	}
	// A word x holds a null exactly when (x - ONES) & ~x & HIGHS is not 0,
	// and then its lowest set bit (7, 15, 23 or 31) marks the first null,
	// little-endian. HIGHS is ONES shifted left by 7.
	const word *w = (const word *)p;	// at the end, the length
	u32 n;
	asm volatile(
		"	tst	%[w], #4\n"
		"	beq	1f\n"
		"	ldr	r2, [%[w]], #4\n"
		"	sub	%[n], r2, %[ones]\n"
		"	bic	%[n], %[n], r2\n"
		"	ands	%[n], %[n], %[ones], lsl #7\n"
		"	subne	%[w], %[w], #4\n"
		"	bne	2f\n"
		"1:	ldmia	%[w]!, {r2, r3}\n"
		"	sub	%[n], r2, %[ones]\n"
		"	bic	r2, %[n], r2\n"
		"	sub	%[n], r3, %[ones]\n"
		"	bic	r3, %[n], r3\n"
		"	orr	%[n], r2, r3\n"
		"	tst	%[n], %[ones], lsl #7\n"
		"	beq	1b\n"
		"	ands	%[n], r2, %[ones], lsl #7\n"
		"	subne	%[w], %[w], #8\n"
		"	andeq	%[n], r3, %[ones], lsl #7\n"
		"	subeq	%[w], %[w], #4\n"
		// w: the word with the null; n: its null bits, of which the lowest
		// marks the first null. Bytes 0 to 3 take 3, 5, 7 and 8
		// instructions here.
		"2:	sub	%[w], %[w], %[s]\n"
		"	tst	%[n], #0x80\n"
		"	bne	3f\n"
		"	add	%[w], %[w], #1\n"
		"	tst	%[n], #0x8000\n"
		"	bne	3f\n"
		"	add	%[w], %[w], #1\n"
		"	tst	%[n], #0x800000\n"
		"	addeq	%[w], %[w], #1\n"
		"3:\n"
		: [w] "+r"(w), [n] "=&r"(n)
		: [ones] "r"(ONES), [s] "r"(s)
		: "r2", "r3", "cc", "memory");
	return (size_t)w;
#else
	while (*p)
		p++;
	return (size_t)(p - s);
#endif
}
