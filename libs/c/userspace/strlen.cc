// strlen, strnlen: bytes before the terminating null.
#include <string.h>

#ifdef __arm__
// Doubleword pairs from the doubleword at or below s, so that no load leaves
// the page of the string's last byte. Bytes of the first pair that lie
// before s are forced to 0x01, which no test below takes for a null; when s
// is in the pair's second word, the first is skipped.
//
// The loop looks for a word w in which (w - 0x01010101) sets a byte's top
// bit: a null byte always does (and so, falsely, does a byte from 0x81 up,
// or one above a null). 6 instructions per pair, 0.75 a byte. On a hit the
// exact test, (w - 0x01010101) & ~w & 0x80808080, whose lowest set bit
// marks the first null (little-endian), finds the byte; a false hit goes
// back to the loop. Text is ASCII, so false hits are rare; each costs about
// 10 instructions.
//
// Registers: r0 s, r1 the address 4 below the next pair, r2 r3 the pair,
// ip 0x01010101 (shifted left by 7 it is 0x80808080), lr and r4 the words
// less 0x01010101.
asm(R"(
	.pushsection .text.strlen, "ax", %progbits
	.arm
	.align	2
	.global	strlen
	.type	strlen, %function
strlen:
	push	{r4, lr}
	ldr	ip, 9f
	adr	r3, 8f
	movs	r2, r0, lsl #30		@ C: s in the pair's second word
	ldr	r4, [r3, r2, lsr #28]	@ 0x7f in each byte before s in its word
	bic	r1, r0, #7
	bcs	4f
	ldmia	r1, {r2, r3}
	orr	r2, r2, r4		@ bytes before s: 0x01
	bic	r2, r2, r4, lsl #1
	add	r1, r1, #4
2:	sub	lr, r2, ip
	sub	r4, r3, ip
	tst	lr, ip, lsl #7
	tsteq	r4, ip, lsl #7
	ldmeqib	r1!, {r2, r3}
	beq	2b
	@ A hit in the pair at r1 - 4. The flag-setting ands leave C clear (bit
	@ 25 of ip is 0), so sbc makes r1 - s - 1: the length when the null is
	@ byte 0 of the first word; each byte further adds 1, the second word 4.
3:	bic	lr, lr, r2
	ands	lr, lr, ip, lsl #7
	sbc	r2, r1, r0
	addeq	r2, r2, #4
	bic	r4, r4, r3
	andeqs	lr, r4, ip, lsl #7
	beq	5f
	rsb	r3, lr, #0		@ the lowest set bit: 7, 15, 23 or 31
	and	r3, r3, lr
	clz	r3, r3			@ 24, 16, 8 or 0
	sub	r0, r2, r3, lsr #3
	pop	{r4, pc}
	@ s in the pair's second word: that word alone, then the loop.
4:	ldr	r3, [r1, #4]!
	orr	r3, r3, r4
	bic	r3, r3, r4, lsl #1
	sub	r4, r3, ip
	tst	r4, ip, lsl #7
	ldmeqib	r1!, {r2, r3}
	beq	2b
	mov	lr, #0
	b	3b
	@ A false hit: on with the next pair.
5:	ldmib	r1!, {r2, r3}
	b	2b
8:	.word	0, 0x7f, 0x7f7f, 0x7f7f7f
9:	.word	0x01010101
	.size	strlen, . - strlen
	.popsection
)");
#else
extern "C" size_t strlen(const char *s)
{
	const char *p = s;
	while (*p)
		p++;
	return (size_t)(p - s);
}
#endif

// Stops at n: the array need not hold a null.
extern "C" size_t strnlen(const char *s, size_t n)
{
	size_t i = 0;
	while (i < n && s[i] != '\0')
		i++;
	return i;
}
