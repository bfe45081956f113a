// memcpy: forwards, no provision for overlap. Whole words when the
// destination, the source and the length are all multiples of 4; otherwise
// single bytes. The pager copies whole pages with it.
#include <stdint.h>
#include <string.h>

#include <q7/arch/arm/types.h>

namespace {

// Word access to memory of any type.
typedef u32 __attribute__((may_alias)) word;

inline void copy_words(word *d, const word *s, size_t count)
{
#ifdef __arm__
	// Eight words per load-multiple and store-multiple: one cache line of
	// the ARM926 per pass.
	size_t blocks = count / 8;
	if (blocks)
		asm volatile(
			"1:	ldmia	%[s]!, {r3-r10}\n"
			"	stmia	%[d]!, {r3-r10}\n"
			"	subs	%[k], %[k], #1\n"
			"	bne	1b\n"
			: [d] "+r"(d), [s] "+r"(s), [k] "+r"(blocks)
			:
			: "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "cc", "memory");
	count %= 8;
#endif
	while (count--)
		*d++ = *s++;
}

} // namespace

extern "C" void *memcpy(void *d, const void *s, size_t n)
{
	if ((((uintptr_t)d | (uintptr_t)s | n) & 3) == 0) {
		copy_words((word *)d, (const word *)s, n / 4);
	} else {
		u8 *dp = (u8 *)d;
		const u8 *sp = (const u8 *)s;
		while (n--)
			*dp++ = *sp++;
	}
	return d;
}
