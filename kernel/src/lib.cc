// The two memory primitives the compiler calls for record copies and
// clears, and the kernel's own clears of page tables. Kept from being turned
// back into calls to themselves.
#include <q7/arch/arm/types.h>
#include <stddef.h>

namespace {

constexpr size_t BLOCK = 32;	   // bytes per pass of the word loops
constexpr size_t FILL_BLOCK = 128; // bytes per pass of memset's long loop

bool word_aligned(const void *p)
{
	return ((size_t)p & 3) == 0;
}

// `blocks` (at least 1) passes of `stms` store-multiples of the pattern in
// r4-r7, 16 bytes each, from the word-aligned d on; returns the end. A pass
// is stms + 2 instructions.
template <unsigned stms>
u8 *fill_blocks(u8 *d, size_t blocks, u32 pattern)
{
	register u32 w0 asm("r4") = pattern;
	register u32 w1 asm("r5") = pattern, w2 asm("r6") = pattern, w3 asm("r7") = pattern;
	asm volatile("1:\n\t"
		     ".rept %c[stms]\n\t"
		     "stmia %[d]!, {r4-r7}\n\t"
		     ".endr\n\t"
		     "subs %[k], %[k], #1\n\t"
		     "bne 1b"
		     : [d] "+r"(d), [k] "+r"(blocks)
		     : [stms] "i"(stms), "r"(w0), "r"(w1), "r"(w2), "r"(w3)
		     : "memory", "cc");
	return d;
}

} // namespace

extern "C" {

// Word-aligned blocks go four registers at a time: two load-multiples and
// two store-multiples per 32 bytes, 6 instructions with the loop, against
// about 4 per byte for the byte loop that copies everything else.
__attribute__((optimize("no-tree-loop-distribute-patterns"))) void *memcpy(void *dst, const void *src,
									   size_t n)
{
	u8 *d = (u8 *)dst;
	const u8 *s = (const u8 *)src;
	if (word_aligned(d) && word_aligned(s) && n >= BLOCK) {
		register u32 w0 asm("r4"), w1 asm("r5"), w2 asm("r6"), w3 asm("r7");
		size_t blocks = n / BLOCK;
		asm volatile("1:\n\t"
			     "ldmia %[s]!, {r4-r7}\n\t"
			     "stmia %[d]!, {r4-r7}\n\t"
			     "ldmia %[s]!, {r4-r7}\n\t"
			     "stmia %[d]!, {r4-r7}\n\t"
			     "subs %[k], %[k], #1\n\t"
			     "bne 1b"
			     : [d] "+r"(d), [s] "+r"(s), [k] "+r"(blocks), "=r"(w0), "=r"(w1), "=r"(w2),
			       "=r"(w3)
			     :
			     : "memory", "cc");
		n %= BLOCK;
		for (; n >= 4; n -= 4, d += 4, s += 4)
			*(u32 *)d = *(const u32 *)s;
	}
	while (n--)
		*d++ = *s++;
	return dst;
}

// Up to the first word boundary byte by byte, then 128 bytes per eight
// store-multiples (10 instructions with the loop), 32 bytes per two (4),
// then words and bytes.
__attribute__((optimize("no-tree-loop-distribute-patterns"))) void *memset(void *dst, int c, size_t n)
{
	u8 *d = (u8 *)dst;
	const u8 v = (u8)c;
	for (; n && !word_aligned(d); n--)
		*d++ = v;
	if (n >= BLOCK) {
		// Page tables and first-level tables come in whole kilobytes:
		// 128 bytes per pass of eight store-multiples, 10 instructions.
		if (n >= FILL_BLOCK)
			d = fill_blocks<FILL_BLOCK / 16>(d, n / FILL_BLOCK, v * 0x01010101u);
		n %= FILL_BLOCK;
		if (n >= BLOCK)
			d = fill_blocks<BLOCK / 16>(d, n / BLOCK, v * 0x01010101u);
		n %= BLOCK;
	}
	for (; n >= 4; n -= 4, d += 4)
		*(u32 *)d = v * 0x01010101u;
	while (n--)
		*d++ = v;
	return dst;
}

} // extern "C"
