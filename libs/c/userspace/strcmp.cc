// strcmp, strncmp: the sign of the difference of the first bytes that
// differ, each taken as an unsigned char.
#include <string.h>

#ifdef __arm__
// Strings at the same offset from a word boundary go by words: a pair at a
// time when both start on a doubleword, where a pair never leaves the page
// of the string's last byte; otherwise one word at a time, the first word's
// bytes before the strings forced to 0x01 in both. Strings at different
// offsets go byte by byte.
//
// The loops stop at words that differ or may hold a null: a null byte x
// makes x - 1 set its top bit (so, falsely, does a byte from 0x81 up, or
// one above a null). In the pair loop the test is on the two words' AND,
// which has a null wherever either has; falsely also where two bytes share
// no bit. Pair loop: 8 instructions per 8 bytes; word loop: 6 per 4; bytes:
// 5 each.
//
// At a stop the exact test, (w - 0x01010101) & ~w & 0x80808080, marks the
// first null of a's word w, and a ^ b the differing bytes: the lowest set
// bit of the two together (little-endian) lies in the byte that decides.
// None set means a false stop: the loop goes on.
//
// Registers: r0 a, r1 b, r2 r3 a's words, r5 r6 b's, r4 0x01010101 (shifted
// left by 7 it is 0x80808080), ip and lr the tests.
asm(R"(
	.pushsection .text.strcmp, "ax", %progbits
	.arm
	.align	2
	.global	strcmp
	.type	strcmp, %function
strcmp:
	eor	ip, r0, r1
	tst	ip, #3
	bne	7f
	push	{r4, r5, r6, lr}
	ldr	r4, 9f
	orr	ip, r0, r1
	tst	ip, #7
	bne	4f
1:	ldmia	r0!, {r2, r3}
	ldmia	r1!, {r5, r6}
	and	ip, r2, r3
	sub	ip, ip, r4
	tst	ip, r4, lsl #7
	cmpeq	r2, r5
	cmpeq	r3, r6
	beq	1b
	@ A stop in the pair: the first word decides, unless it is equal and
	@ holds no null.
	sub	ip, r2, r4
	bic	ip, ip, r2
	and	ip, ip, r4, lsl #7
	eor	lr, r2, r5
	orrs	ip, ip, lr
	bne	3f
	sub	ip, r3, r4
	bic	ip, ip, r3
	and	ip, ip, r4, lsl #7
	eor	lr, r3, r6
	orrs	ip, ip, lr
	beq	1b
	mov	r2, r3
	mov	r5, r6
	@ ip marks the deciding byte of a's word r2 and b's r5: its lowest set
	@ bit, isolated, has 24 - 8 * the byte's place as its leading zeros
	@ rounded down to a multiple of 8. Shifted left by that, the byte is
	@ each word's top one.
3:	rsb	lr, ip, #0
	and	ip, ip, lr
	clz	ip, ip
	bic	ip, ip, #7
	mov	r2, r2, lsl ip
	mov	r5, r5, lsl ip
	mov	r0, r2, lsr #24
	sub	r0, r0, r5, lsr #24
	pop	{r4, r5, r6, pc}
	@ One word at a time: the first from the word boundary below the
	@ strings, the bytes before them forced to 0x01.
4:	ands	ip, r0, #3
	beq	5f
	bic	r0, r0, #3
	bic	r1, r1, #3
	ldr	r2, [r0], #4
	ldr	r5, [r1], #4
	adr	lr, 8f
	ldr	ip, [lr, ip, lsl #2]
	orr	r2, r2, ip
	bic	r2, r2, ip, lsl #1
	orr	r5, r5, ip
	bic	r5, r5, ip, lsl #1
	b	6f
5:	ldr	r2, [r0], #4
	ldr	r5, [r1], #4
6:	sub	ip, r2, r4
	tst	ip, r4, lsl #7
	cmpeq	r2, r5
	beq	5b
	sub	ip, r2, r4
	bic	ip, ip, r2
	and	ip, ip, r4, lsl #7
	eor	lr, r2, r5
	orrs	ip, ip, lr
	bne	3b
	b	5b
	@ Different offsets: byte by byte. C clear (a's byte is null) or Z
	@ clear (the bytes differ) ends the loop.
7:	ldrb	r2, [r0], #1
	ldrb	r3, [r1], #1
	cmp	r2, #1
	cmpcs	r2, r3
	beq	7b
	sub	r0, r2, r3
	bx	lr
8:	.word	0, 0x7f, 0x7f7f, 0x7f7f7f
9:	.word	0x01010101
	.size	strcmp, . - strcmp
	.popsection
)");
#else
extern "C" int strcmp(const char *a, const char *b)
{
	const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;
	while (*p && *p == *q)
		p++, q++;
	return *p - *q;
}
#endif

extern "C" int strncmp(const char *a, const char *b, size_t n)
{
	const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;
	for (; n; n--, p++, q++)
		if (*p != *q || *p == '\0')
			return *p - *q;
	return 0;
}
