// memcpy: forwards, no provision for overlap. Bytes until the destination is
// word-aligned, then whole words: straight when the source is aligned too,
// otherwise each word put together from two source words; single bytes
// after. The pager copies whole pages with it.
//
// memmove: memcpy where copying forwards is safe, otherwise the same steps
// from the last byte down to the first.
#include <stdint.h>
#include <string.h>

#include <q7/arch/arm/types.h>

#include "words.h"

namespace {

// Word access to memory of any type.
typedef u32 __attribute__((may_alias)) word;

#ifdef __arm__
// The word copy of both directions: MODE "ia" copies up from the areas'
// starts, "db" down from their ends; ONE is the single word's load and
// store for the last odd word, in that direction. Eight words per
// load-multiple and store-multiple, one cache line of the ARM926, two pairs
// per pass: 64 bytes in 6 instructions. The rest, under 16 words, goes by
// the bits of the count, largest first.
#define COPY_WORDS(MODE, LOAD_ONE, STORE_ONE)                                               \
	asm volatile("	subs	%[k], %[k], #16\n"                                            \
		     "	blo	2f\n"                                                         \
		     "1:	ldm" MODE "	%[s]!, {r3-r10}\n"                                  \
		     "	stm" MODE "	%[d]!, {r3-r10}\n"                                   \
		     "	ldm" MODE "	%[s]!, {r3-r10}\n"                                   \
		     "	stm" MODE "	%[d]!, {r3-r10}\n"                                   \
		     "	subs	%[k], %[k], #16\n"                                            \
		     "	bhs	1b\n"                                                         \
		     "2:	tst	%[k], #8\n"                                                   \
		     "	ldmne" MODE "	%[s]!, {r3-r10}\n"                                 \
		     "	stmne" MODE "	%[d]!, {r3-r10}\n"                                 \
		     "	tst	%[k], #4\n"                                                   \
		     "	ldmne" MODE "	%[s]!, {r3-r6}\n"                                  \
		     "	stmne" MODE "	%[d]!, {r3-r6}\n"                                  \
		     "	tst	%[k], #2\n"                                                   \
		     "	ldmne" MODE "	%[s]!, {r3-r4}\n"                                  \
		     "	stmne" MODE "	%[d]!, {r3-r4}\n"                                  \
		     "	tst	%[k], #1\n"                                                   \
		     "	ldrne	r3, " LOAD_ONE "\n"                                           \
		     "	strne	r3, " STORE_ONE "\n"                                          \
		     : [d] "+r"(d), [s] "+r"(s), [k] "+r"(count)                             \
		     :                                                                        \
		     : "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "cc", "memory")
#endif

} // namespace

// count words from s to d, both aligned; returns the destination's end. Out
// of line, so that short copies do not save the eight registers it uses.
extern "C" __attribute__((noinline)) u8 *q7c_copy_words(void *dv, const void *sv, size_t count)
{
	word *d = (word *)dv;
	const word *s = (const word *)sv;
#ifdef __arm__
	COPY_WORDS("ia", "[%[s]], #4", "[%[d]], #4");
#else
	while (count--)
		*d++ = *s++;
#endif
	return (u8 *)d;
}

namespace {

// count words down from s to d, both aligned and each the end of its area;
// returns the destination's new end, at the same cost as copy_words.
__attribute__((noinline)) u8 *copy_words_down(word *d, const word *s, size_t count)
{
#ifdef __arm__
	COPY_WORDS("db", "[%[s], #-4]!", "[%[d], #-4]!");
#else
	while (count--)
		*--d = *--s;
#endif
	return (u8 *)d;
}

#ifdef __arm__
// Out of line: its registers would otherwise be saved on every call.
// count words to the aligned d from s, which is 1 to 3 bytes past a word
// boundary. Each destination word is the top of one aligned source word and
// the bottom of the next (little-endian): only whole aligned words are
// loaded, each holding at least one byte of the source, so no load leaves
// the source's pages. Four words per pass in 13 instructions. Returns the
// destination's end.
__attribute__((noinline)) u8 *copy_shifted(word *d, const u8 *sp, size_t count)
{
	const u32 lo = ((uintptr_t)sp & 3) * 8; // bits of the first word to drop
	const u32 hi = 32 - lo;
	const word *s = (const word *)((uintptr_t)sp & ~(uintptr_t)3);
	// Below r4-r7, so that it is the first word a store-multiple writes.
	register u32 w asm("r3") = *s++;
	size_t blocks = count / 4;
	if (blocks)
		asm volatile("1:	ldmia	%[s]!, {r4-r7}\n"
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

// count words down to the aligned end d from the end sp, 1 to 3 bytes past a
// word boundary: each destination word is the bottom of one aligned source
// word and the top of the one above it. As in copy_shifted only aligned words
// holding a source byte are loaded, and each is loaded before any store can
// reach it. About 7 instructions a word. Returns the destination's new end.
u8 *copy_shifted_down(word *d, const u8 *sp, size_t count)
{
	const unsigned lo = ((uintptr_t)sp & 3) * 8; // source bits in the top word
	const word *s = (const word *)((uintptr_t)sp & ~(uintptr_t)3);
	u32 above = *s;
	while (count--) {
		const u32 below = *--s;
		*--d = above << (32 - lo) | below >> lo;
		above = below;
	}
	return (u8 *)d;
}

} // namespace

extern "C" void *memcpy(void *d, const void *s, size_t n)
{
	u8 *dp = (u8 *)d;
	const u8 *sp = (const u8 *)s;

	if (n >= 8 && (uintptr_t)dp & 3) {
		for (; (uintptr_t)dp & 3; n--)
			*dp++ = *sp++;
	}
	// The destination is aligned now, or the copy is short.
	if (((uintptr_t)dp & 3) == 0) {
		if (((uintptr_t)sp & 3) == 0) {
			dp = q7c_copy_words(dp, sp, n / 4);
			sp += n & ~(size_t)3;
			n %= 4;
		}
#ifdef __arm__
		else if (n >= 4) {
			dp = copy_shifted((word *)dp, sp, n / 4);
			sp += n & ~(size_t)3;
			n %= 4;
		}
#endif
	}
	while (n--)
		*dp++ = *sp++;
	return d;
}

extern "C" void *memmove(void *d, const void *s, size_t n)
{
	// Forwards is safe unless the destination starts inside the source:
	// memcpy loads every word, or block of words, before it stores over it.
	// The unsigned difference is at least n when d is below s (it wraps) or
	// at or past the source's end.
	if ((uintptr_t)d - (uintptr_t)s >= n)
		return memcpy(d, s, n);

	u8 *dp = (u8 *)d + n;
	const u8 *sp = (const u8 *)s + n;
	if (n >= 8 && (uintptr_t)dp & 3) {
		for (; (uintptr_t)dp & 3; n--)
			*--dp = *--sp;
	}
	if (((uintptr_t)dp & 3) == 0) {
		if (((uintptr_t)sp & 3) == 0) {
			dp = copy_words_down((word *)dp, (const word *)sp, n / 4);
			sp -= n & ~(size_t)3;
			n %= 4;
		} else if (n >= 4) {
			dp = copy_shifted_down((word *)dp, sp, n / 4);
			sp -= n & ~(size_t)3;
			n %= 4;
		}
	}
	while (n--)
		*--dp = *--sp;
	return d;
}
