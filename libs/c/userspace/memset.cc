// memset: single bytes up to a word boundary, whole words, single bytes after.
// The pager clears whole pages with it, so the word body is the hot path.
#include <stdint.h>
#include <string.h>

#include <q7/arch/arm/types.h>

namespace {

// Word access to memory of any type.
typedef u32 __attribute__((may_alias)) word;

// Stores `pattern` into `count` words at w, four words per pass; count is a
// multiple of 4. Returns the end.
inline word *fill_blocks(word *w, size_t count, u32 pattern)
{
	if (!count)
		return w;
#ifdef __arm__
	// One store-multiple of four registers per pass, two passes per loop:
	// one instruction issues four words, and the loop's own overhead is
	// spread over eight.
	register u32 a asm("r3") = pattern;
	register u32 b asm("r4") = pattern;
	register u32 c asm("r5") = pattern;
	register u32 d asm("r6") = pattern;
	asm volatile(
		"	tst	%[k], #4\n"
		"	beq	1f\n"
		"	stmia	%[w]!, {%[a], %[b], %[c], %[d]}\n"
		"	subs	%[k], %[k], #4\n"
		"	beq	2f\n"
		"1:	stmia	%[w]!, {%[a], %[b], %[c], %[d]}\n"
		"	stmia	%[w]!, {%[a], %[b], %[c], %[d]}\n"
		"	subs	%[k], %[k], #8\n"
		"	bne	1b\n"
		"2:\n"
		: [w] "+r"(w), [k] "+r"(count)
		: [a] "r"(a), [b] "r"(b), [c] "r"(c), [d] "r"(d)
		: "cc", "memory");
#else
	for (; count; count -= 4, w += 4)
		w[0] = w[1] = w[2] = w[3] = pattern;
#endif
	return w;
}

} // namespace

extern "C" void *memset(void *s, int c, size_t n)
{
	u8 *p = (u8 *)s;
	const u8 x = (u8)c;

	if ((uintptr_t)p & 3) {
		size_t head = n <= 3 ? n : 4 - ((uintptr_t)p & 3);
		n -= head;
		while (head--)
			*p++ = x;
	}

	word *w = (word *)p;
	const u32 pattern = x * 0x01010101u;
	size_t words = n / 4;
	for (; words % 4; words--)
		*w++ = pattern;
	p = (u8 *)fill_blocks(w, words, pattern);

	for (n %= 4; n; n--)
		*p++ = x;
	return s;
}
