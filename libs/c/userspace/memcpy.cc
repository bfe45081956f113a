// memcpy: forwards, no provision for overlap. Bytes until the destination is
// word-aligned, then whole words: straight when the source is aligned too,
// otherwise each word put together from two source words; single bytes
// after. The pager copies whole pages with it.
#include <stdint.h>
#include <string.h>

#include <q7/arch/arm/types.h>

namespace {

// Word access to memory of any type.
typedef u32 __attribute__((may_alias)) word;

// count words from s to d, both aligned; returns the destination's end.
inline u8 *copy_words(word *d, const word *s, size_t count)
{
#ifdef __arm__
	// Eight words per load-multiple and store-multiple, one cache line of
	// the ARM926, two pairs per pass: 64 bytes in 6 instructions.
	if (count >= 16) {
		size_t blocks = count / 16;
		asm volatile(
			"1:	ldmia	%[s]!, {r3-r10}\n"
			"	stmia	%[d]!, {r3-r10}\n"
			"	ldmia	%[s]!, {r3-r10}\n"
			"	stmia	%[d]!, {r3-r10}\n"
			"	subs	%[k], %[k], #1\n"
			"	bne	1b\n"
			: [d] "+r"(d), [s] "+r"(s), [k] "+r"(blocks)
			:
			: "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "cc", "memory");
	}
	if (count & 8)
		asm volatile(
			"	ldmia	%[s]!, {r3-r10}\n"
			"	stmia	%[d]!, {r3-r10}\n"
			: [d] "+r"(d), [s] "+r"(s)
			:
			: "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "memory");
	count %= 8;
#endif
	while (count--)
		*d++ = *s++;
	return (u8 *)d;
}

#ifdef __arm__
// Out of line: its registers would otherwise be saved on every call.
// count words to the aligned d from s, which is 1 to 3 bytes past a word
// boundary. Each destination word is the top of one aligned source word and
// the bottom of the next (little-endian): only whole aligned words are
// loaded, each holding at least one byte of the source, so no load leaves
// the source's pages. Four words per pass in 13 instructions. Returns the
// destination's end; *sp advances past the bytes used.
__attribute__((noinline)) u8 *copy_shifted(word *d, const u8 *&sp, size_t count)
{
	const u32 lo = ((uintptr_t)sp & 3) * 8;	// bits of the first word to drop
	const u32 hi = 32 - lo;
	const word *s = (const word *)((uintptr_t)sp & ~(uintptr_t)3);
	sp += count * 4;
	// Below r4-r7, so that it is the first word a store-multiple writes.
	register u32 w asm("r3") = *s++;
	size_t blocks = count / 4;
	if (blocks)
		asm volatile(
			"1:	ldmia	%[s]!, {r4-r7}\n"
			"	mov	%[w], %[w], lsr %[lo]\n"
			"	orr	%[w], %[w], r4, lsl %[hi]\n"
			"	mov	r4, r4, lsr %[lo]\n"
			"	orr	r4, r4, r5, lsl %[hi]\n"
			"	mov	r5, r5, lsr %[lo]\n"
			"	orr	r5, r5, r6, lsl %[hi]\n"
			"	mov	r6, r6, lsr %[lo]\n"
			"	orr	r6, r6, r7, lsl %[hi]\n"
			"	stmia	%[d]!, {%[w], r4-r6}\n"
			"	mov	%[w], r7\n"
			"	subs	%[k], %[k], #1\n"
			"	bne	1b\n"
			: [d] "+r"(d), [s] "+r"(s), [k] "+r"(blocks), [w] "+&r"(w)
			: [lo] "r"(lo), [hi] "r"(hi)
			: "r4", "r5", "r6", "r7", "cc", "memory");
	for (count %= 4; count; count--) {
		u32 next = *s++;
		*d++ = w >> lo | next << hi;
		w = next;
	}
	return (u8 *)d;
}
#endif

} // namespace

extern "C" void *memcpy(void *d, const void *s, size_t n)
{
	u8 *dp = (u8 *)d;
	const u8 *sp = (const u8 *)s;

	if ((((uintptr_t)dp | (uintptr_t)sp) & 3) == 0) {
		dp = copy_words((word *)dp, (const word *)sp, n / 4);
		sp += n & ~(size_t)3;
		n %= 4;
	} else if (n >= 8) {
		for (; (uintptr_t)dp & 3; n--)
			*dp++ = *sp++;
		if (((uintptr_t)sp & 3) == 0) {
			dp = copy_words((word *)dp, (const word *)sp, n / 4);
			sp += n & ~(size_t)3;
			n %= 4;
		}
#ifdef __arm__
		else {
			dp = copy_shifted((word *)dp, sp, n / 4);
			n %= 4;
		}
#endif
	}
	while (n--)
		*dp++ = *sp++;
	return d;
}
