// memset: single bytes up to a word boundary, whole words, single bytes after.
// The pager clears whole pages with it, so the word body is the hot path.
#include <stdint.h>
#include <string.h>

#include <q7/arch/arm/types.h>

namespace {

// Word access to memory of any type.
typedef u32 __attribute__((may_alias)) word;

// Stores `pattern` into `count` words at w; returns the end.
inline word *fill_words(word *w, size_t count, u32 pattern)
{
#ifdef __arm__
	if (count < 8) {
		for (; count; count--)
			*w++ = pattern;
		return w;
	}
	// The pattern in eight registers; each store-multiple issues eight
	// words. The loop stores 128 bytes per pass in 6 instructions (four
	// stores, the count, the branch): a 4 KiB page in 32 passes. The rest,
	// under 32 words, goes by the bits of the count, largest first.
	register u32 a asm("r3") = pattern;
	register u32 b asm("r4") = pattern;
	register u32 c asm("r5") = pattern;
	register u32 d asm("r6") = pattern;
	register u32 e asm("r7") = pattern;
	register u32 f asm("r8") = pattern;
	register u32 g asm("r9") = pattern;
	register u32 h asm("r10") = pattern;
	asm volatile("	subs	%[k], %[k], #32\n"
		     "	blo	2f\n"
		     "1:	stmia	%[w]!, {%[a], %[b], %[c], %[d], %[e], %[f], %[g], %[h]}\n"
		     "	stmia	%[w]!, {%[a], %[b], %[c], %[d], %[e], %[f], %[g], %[h]}\n"
		     "	stmia	%[w]!, {%[a], %[b], %[c], %[d], %[e], %[f], %[g], %[h]}\n"
		     "	stmia	%[w]!, {%[a], %[b], %[c], %[d], %[e], %[f], %[g], %[h]}\n"
		     "	subs	%[k], %[k], #32\n"
		     "	bhs	1b\n"
		     "2:	tst	%[k], #16\n"
		     "	stmne	%[w]!, {%[a], %[b], %[c], %[d], %[e], %[f], %[g], %[h]}\n"
		     "	stmne	%[w]!, {%[a], %[b], %[c], %[d], %[e], %[f], %[g], %[h]}\n"
		     "	tst	%[k], #8\n"
		     "	stmne	%[w]!, {%[a], %[b], %[c], %[d], %[e], %[f], %[g], %[h]}\n"
		     "	tst	%[k], #4\n"
		     "	stmne	%[w]!, {%[a], %[b], %[c], %[d]}\n"
		     "	tst	%[k], #2\n"
		     "	stmne	%[w]!, {%[a], %[b]}\n"
		     "	tst	%[k], #1\n"
		     "	strne	%[a], [%[w]], #4\n"
		     : [w] "+r"(w), [k] "+r"(count)
		     : [a] "r"(a), [b] "r"(b), [c] "r"(c), [d] "r"(d), [e] "r"(e), [f] "r"(f), [g] "r"(g),
		       [h] "r"(h)
		     : "cc", "memory");
#else
	for (; count; count--)
		*w++ = pattern;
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

	p = (u8 *)fill_words((word *)p, n / 4, x * 0x01010101u);

	for (n %= 4; n; n--)
		*p++ = x;
	return s;
}
