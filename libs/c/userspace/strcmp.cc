// strcmp, strncmp: the sign of the difference of the first bytes that
// differ, each taken as an unsigned char.
#include <string.h>

#ifdef __arm__
// Strings at the same offset from a doubleword go by pairs of words, where
// a pair never leaves the page of the string's last byte: from the first
// doubleword boundary, or from the one below with the bytes before the
// strings set in both (to 0xff for a pair, 0x01 for a lone first word),
// which no test takes for a null or a difference. At the same offset from a
// word but not from a doubleword they go one word at a time, the first
// word's bytes before the strings forced likewise.
//
// Strings at different offsets: bytes until a is on a word boundary, then
// pairs of a's words against words of b put together from two aligned
// words each (b's bytes from the aligned word below, the rest from the one
// above). Those loads run ahead of the terminator, so they stay within the
// pages that a and b are in: a budget of bytes to the nearer page end runs
// down by 8 a pair, and when it runs out, 4 bytes go one by one into the
// next page and the pairs start again.
//
// The loops stop at words that differ or may hold a null: a null byte x
// makes x - 1 set its top bit (so, falsely, does a byte from 0x81 up, or
// one above a null). The pair loops test the two words' AND, which has a
// null wherever either has; falsely also where two bytes share no bit.
// Cost: 8 instructions per 8 bytes for aligned pairs, 15 per 8 for the put
// together pairs, 6 per 4 for words, 6 a byte; about 20 more to find the
// deciding byte at a stop.
//
// At a stop the exact test, (w - 0x01010101) & ~w & 0x80808080, marks the
// first null of a's word w, and a ^ b the differing bytes: the lowest set
// bit of the two together (little-endian) lies in the byte that decides.
// None set means a false stop: the loop goes on.
//
// Registers: r0 a, r1 b, r2 r3 a's words, r5 r6 b's, r4 0x01010101 (shifted
// left by 7 it is 0x80808080), ip and lr the tests. Put together pairs: r7
// the bits of b's aligned word below b, r8 32 less that, r9 the budget (its
// bytes times 2^20), r10 or r6 the word below, ip lr the words of b put
// together.
asm(R"(
	@ The result from the deciding words of a (aw) and b (bw): `syn`
	@ marks their deciding byte, and its lowest set bit, isolated, has
	@ 24 - 8 * the byte's place as its leading zeros rounded down to a
	@ multiple of 8. Shifted left by that, the byte is each word's top one.
	@ `t` is a scratch register.
	.macro	decide aw, bw, syn, t
	rsb	\t, \syn, #0
	and	\syn, \syn, \t
	clz	\syn, \syn
	bic	\syn, \syn, #7
	mov	\aw, \aw, lsl \syn
	mov	\bw, \bw, lsl \syn
	mov	r0, \aw, lsr #24
	sub	r0, r0, \bw, lsr #24
	pop	{r4-r10, pc}
	.endm

	@ The stop test of a's word aw against b's bw: `syn` marks the first
	@ null of aw and the bytes that differ, and Z is set when it marks
	@ none. `t` is a scratch register.
	.macro	syndrome aw, bw, syn, t
	sub	\syn, \aw, r4
	bic	\syn, \syn, \aw
	and	\syn, \syn, r4, lsl #7
	eor	\t, \aw, \bw
	orrs	\syn, \syn, \t
	.endm

	@ Z set when a's word r2 equals b's r5 and holds no null, nor byte from
	@ 0x81 up. ip is scratch.
	.macro	word_test
	sub	ip, r2, r4
	tst	ip, r4, lsl #7
	cmpeq	r2, r5
	.endm

	@ The words at the word boundary below a and b, into r2 and r5, with
	@ their first n bytes (1 to 3), those before the strings, forced to
	@ 0x01, which no test takes for a null: 0x7f in each of them from the
	@ table at 8, or-ed in, then their top 7 bits cleared. `t` is a
	@ scratch register.
	.macro	first_words n, t
	bic	r0, r0, #3
	bic	r1, r1, #3
	ldr	r2, [r0], #4
	ldr	r5, [r1], #4
	adr	\t, 8f
	ldr	\t, [\t, \n, lsl #2]
	orr	r2, r2, \t
	bic	r2, r2, \t, lsl #1
	orr	r5, r5, \t
	bic	r5, r5, \t, lsl #1
	.endm

	@ A stop in a put together pair: a's words r2 r3, b's ip lr. Goes to
	@ its result with the deciding word, or on to `resume` after a false
	@ stop; `tmp` is the register the loop does not hold the word below in.
	.macro	stop_put_together tmp, resume
	syndrome r2, ip, r5, \tmp
	beq	.Lsecond\@
	decide	r2, ip, r5, \tmp
.Lsecond\@:
	syndrome r3, lr, r5, \tmp
	beq	\resume
	decide	r3, lr, r5, \tmp
	.endm

	@ One pass of the put together pairs: the word below b in `below`, b's
	@ next two aligned words loaded into r5 and `above` (which then holds
	@ the word below), the pass ending in `branch` to `to`.
	.macro	put_together_pair below, above, branch, to
	subs	r9, r9, #0x00800000
	bcc	17f
	ldmia	r0!, {r2, r3}
	ldmia	r1!, {r5, \above}
	mov	ip, \below, lsr r7
	orr	ip, ip, r5, lsl r8
	mov	lr, r5, lsr r7
	orr	lr, lr, \above, lsl r8
	and	r5, r2, r3
	sub	r5, r5, r4
	tst	r5, r4, lsl #7
	cmpeq	r2, ip
	cmpeq	r3, lr
	\branch	\to
	.endm

	.pushsection .text.strcmp, "ax", %progbits
	.arm
	.align	2
	.global	strcmp
	.type	strcmp, %function
strcmp:
	eor	ip, r0, r1
	push	{r4-r10, lr}
	ldr	r4, 9f
	tst	ip, #3
	bne	10f
	tst	ip, #4
	bne	4f
	ands	lr, r0, #7
	bne	20f
	@ Both on a doubleword: pairs.
1:	ldmia	r0!, {r2, r3}
	ldmia	r1!, {r5, r6}
2:	and	ip, r2, r3
	sub	ip, ip, r4
	tst	ip, r4, lsl #7
	cmpeq	r2, r5
	cmpeq	r3, r6
	beq	1b
	@ A stop in the pair: the first word decides, unless it is equal and
	@ holds no null.
	syndrome r2, r5, ip, lr
	bne	3f
	syndrome r3, r6, ip, lr
	beq	1b
	decide	r3, r6, ip, lr
3:	decide	r2, r5, ip, lr
	@ The same offset lr from a doubleword. 4: the word up to the next
	@ doubleword alone, then pairs.
20:	cmp	lr, #4
	bne	23f
	ldr	r2, [r0], #4
	ldr	r5, [r1], #4
22:	word_test
	beq	1b
	syndrome r2, r5, ip, lr
	beq	1b
	b	3b
	@ 1 to 3: the first pair, the bytes before the strings set to 0xff
	@ in both, which the pair loop's tests take for no null.
23:	bhi	24f
	bic	r0, r0, #7
	bic	r1, r1, #7
	ldmia	r0!, {r2, r3}
	ldmia	r1!, {r5, r6}
	adr	ip, 7f
	ldr	ip, [ip, lr, lsl #2]
	orr	r2, r2, ip
	orr	r5, r5, ip
	b	2b
	@ 5 to 7: the word up to the next doubleword, the bytes before the
	@ strings forced to 0x01 in both, then pairs.
24:	sub	lr, lr, #4
	first_words lr, ip
	b	22b
	@ The same offset from a word, another from a doubleword: one word at
	@ a time, the first from the word boundary below the strings, the
	@ bytes before them forced to 0x01.
4:	ands	lr, r0, #3
	beq	5f
	first_words lr, ip
	b	6f
5:	ldr	r2, [r0], #4
	ldr	r5, [r1], #4
6:	word_test
	beq	5b
	syndrome r2, r5, ip, lr
	bne	3b
	b	5b
	@ Different offsets. Bytes (ip of them) until a is on a word boundary:
	@ C clear (a's byte is null) or Z clear (the bytes differ) ends them.
10:	ands	ip, r0, #3
	beq	12f
	rsb	ip, ip, #4
11:	ldrb	r2, [r0], #1
	ldrb	r5, [r1], #1
	cmp	r2, #1
	cmpcs	r2, r5
	bne	19f
	subs	ip, ip, #1
	bne	11b
	@ b's aligned word below it, and the budget: the bytes from the next
	@ loads to the nearer page end, none when one starts a page.
12:	and	r7, r1, #3
	mov	r7, r7, lsl #3
	rsb	r8, r7, #32
	bic	r1, r1, #3
	ldr	r10, [r1], #4
	mov	ip, r0, lsl #20
	mov	lr, r1, lsl #20
	cmp	ip, lr
	movlo	ip, lr
	rsb	r9, ip, #0
	@ Two pairs a pass, the word below in r10, then in r6.
13:	put_together_pair r10, r6, bne, 15f
14:	put_together_pair r6, r10, beq, 13b
	stop_put_together r6, 13b
15:	stop_put_together r10, 14b
	@ The budget ran out: a is at r0, b at the word below plus its
	@ offset. Four bytes, then the pairs start again.
17:	add	r1, r1, r7, lsr #3
	sub	r1, r1, #4
	mov	ip, #4
	b	11b
19:	sub	r0, r2, r5
	pop	{r4-r10, pc}
7:	.word	0, 0xff, 0xffff, 0xffffff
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
