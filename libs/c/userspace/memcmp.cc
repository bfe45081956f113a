// memcmp, memchr: comparisons and searches of n bytes, no terminator.
#include <stdint.h>
#include <string.h>

#include <q7/arch/arm/types.h>

namespace {

#ifdef __arm__
// Word access to memory of any type.
typedef u32 __attribute__((may_alias)) word;

// Compares 16-byte blocks of the aligned p and q, at most `blocks` (at least
// one), while they are equal: 16 bytes in 9 instructions (two
// load-multiples, four compares, the count and the branch). Leaves p and q
// at the first block that differs, or past the last; returns the blocks
// from there on, 0 when all were equal.
__attribute__((noinline)) size_t equal_blocks(const word *&p, const word *&q, size_t blocks)
{
	const word *a = p, *b = q;
	asm volatile("1:	ldmia	%[a]!, {r3-r6}\n"
		     "	ldmia	%[b]!, {r7-r10}\n"
		     "	cmp	r3, r7\n"
		     "	cmpeq	r4, r8\n"
		     "	cmpeq	r5, r9\n"
		     "	cmpeq	r6, r10\n"
		     "	bne	2f\n"
		     "	subs	%[k], %[k], #1\n"
		     "	bne	1b\n"
		     "	b	3f\n"
		     "2:	sub	%[a], %[a], #16\n"
		     "	sub	%[b], %[b], #16\n"
		     "3:\n"
		     : [a] "+r"(a), [b] "+r"(b), [k] "+r"(blocks)
		     :
		     : "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "cc", "memory");
	p = a;
	q = b;
	return blocks;
}
#endif

} // namespace

extern "C" int memcmp(const void *a, const void *b, size_t n)
{
	const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;
#ifdef __arm__
	// Areas at the same offset from a word boundary: bytes up to it, then
	// blocks of words while they are equal. A block that differs, and the
	// tail, are left to the bytes below.
	if (n >= 32 && (((uintptr_t)p ^ (uintptr_t)q) & 3) == 0) {
		for (; (uintptr_t)p & 3; n--, p++, q++)
			if (*p != *q)
				return *p - *q;
		const word *wp = (const word *)p, *wq = (const word *)q;
		const size_t left = equal_blocks(wp, wq, n / 16);
		n = left * 16 + n % 16;
		p = (const unsigned char *)wp;
		q = (const unsigned char *)wq;
	}
#endif
	for (; n; n--, p++, q++)
		if (*p != *q)
			return *p - *q;
	return 0;
}

extern "C" void *memchr(const void *s, int c, size_t n)
{
	const unsigned char *p = (const unsigned char *)s;
	const unsigned char x = (unsigned char)c;
	for (; n; n--, p++)
		if (*p == x)
			return (void *)p;
	return nullptr;
}
