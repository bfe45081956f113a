// strcmp, strncmp: the sign of the difference of the first bytes that
// differ, each taken as an unsigned char.
#include <string.h>

#ifdef __arm__
// One jump on the two strings' offsets from a doubleword (a table of 64)
// picks the way in; none of them tests an offset again.
//
// Same offset from a doubleword: pairs of words, from the doubleword
// boundary below the strings. A first pair (or, 4 bytes past the boundary,
// a first word) has the bytes before the strings set to 0xff in both, which
// no test takes for a null or a difference.
//
// Same offset from a word, another from a doubleword ("staggered"): the
// string that starts in a doubleword's first word goes by its doublewords;
// the other's words come from its own aligned doublewords, each pass taking
// the second word of one and the first of the next, so one word is carried
// from each load into the next pass. A doubleword of that other string is
// loaded only once the word before it is found equal and free of nulls:
// the string then goes on into it.
//
// Different offsets: bytes until a is on a word boundary, then pairs of a's
// words against words of b put together from two aligned words each (b's
// bytes from the aligned word below, the rest from the one above). Those
// loads run ahead of the terminator, so they stay within the pages that a
// and b are in: a budget of bytes to the nearer page end runs down by 8 a
// pair, and when it runs out, 4 bytes go one by one into the next page and
// the pairs start again.
//
// Every other load is of an aligned doubleword or word that holds a byte of
// the string not yet known to lie past its terminator, so none leaves the
// string's pages either.
//
// The loops stop at words that differ or may hold a null: a null byte x
// makes x - 1 set its top bit (so, falsely, does a byte from 0x81 up, or
// one above a null). The pair loops test the two words' AND, which has a
// null wherever either has; falsely also where two bytes share no bit.
// Cost: 8 instructions per 8 bytes for aligned and staggered pairs, 14 per
// 8 for the put together pairs, 5 a byte; about 20 more to find the
// deciding byte at a stop.
//
// At a stop the exact test, (w - 0x01010101) & ~w & 0x80808080, marks the
// first null of a's word w, and a ^ b the differing bytes: the lowest set
// bit of the two together (little-endian) lies in the byte that decides.
// None set means a false stop: the loop goes on.
//
// Registers: r0 a, r1 b, r4 0x01010101 (shifted left by 7 it is
// 0x80808080), ip and lr the tests. Aligned pairs: r2 r3 a's words, r5 r6
// b's. Staggered: r2 r3 the doubleword of the string at a doubleword
// boundary, whose pointer is the only one kept; r6 r7 and r8 r9 the other
// string's, reached from that pointer plus the distance between the two
// (in r1 or r0). Put together pairs: r7 the bits of b's aligned word below
// b, r8 32 less that, r9 the budget (bytes to the page end times 2^20),
// r10 or r6 the word below, ip lr the words of b put together.
asm(R"(
	.syntax	unified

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

	@ The first k bytes (1 to 3) of the words x and y, those before the
	@ strings, set to 0xff.
	.macro	force k, x, y
	.if	(\k) == 1
	orr	\x, \x, #0xff
	orr	\y, \y, #0xff
	.else
	.if	(\k) == 2
	ldr	ip, .Lshort_ones
	.else
	mvn	ip, #0xff000000
	.endif
	orr	\x, \x, ip
	orr	\y, \y, ip
	.endif
	.endm

	@ One byte of each: C clear (a's byte is null) or Z clear (the bytes
	@ differ) ends them.
	.macro	byte_pair
	ldrb	r2, [r0], #1
	ldrb	r5, [r1], #1
	cmp	r2, #1
	cmpcs	r2, r5
	bne	.Lbyte_result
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
	bcc	.Lbudget_out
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

	@ The staggered pairs' stop test or result (`op`: syndrome or decide)
	@ of a word x of the string at a doubleword boundary against the
	@ other's word y, a's and b's in the order `swap` says (0: x is a's).
	.macro	s_op op, swap, x, y
	.if	\swap
	\op	\y, \x, ip, lr
	.else
	\op	\x, \y, ip, lr
	.endif
	.endm

	@ Z set when r2 r3 equal the carried word and the next one (loaded
	@ into lo, with the word after it into hi, only when the carried one
	@ is equal and no null was found) and hold no null.
	.macro	staggered_test ptr, dist, carried, lo, hi
	and	ip, r2, r3
	sub	ip, ip, r4
	tst	ip, r4, lsl #7
	cmpeq	r2, \carried
	ldrdeq	\lo, \hi, [\ptr, \dist]
	cmpeq	r3, \lo
	.endm

	@ A stop in the staggered pairs: the first word decides unless the
	@ exact test passes it; only then is the other string's next
	@ doubleword sure to be its own, and loaded (again) for the second.
	@ A false stop goes on at `resume`.
	.macro	staggered_stop swap, ptr, dist, carried, lo, hi, resume
	s_op	syndrome, \swap, r2, \carried
	bne	.Lfirst\@
	ldrd	\lo, \hi, [\ptr, \dist]
	s_op	syndrome, \swap, r3, \lo
	beq	\resume
	s_op	decide, \swap, r3, \lo
.Lfirst\@:
	s_op	decide, \swap, r2, \carried
	.endm

	@ The staggered pairs: `ptr` points at the doubleword in r2 r3, and
	@ `ptr` + `dist` at the other string's doubleword that holds the word
	@ after its carried one (r7 in the first half, r9 in the second).
	@ That doubleword is loaded only when the carried word equals r2 and
	@ the AND test found no null in r2 r3: the other string then reaches
	@ it. At a stop it is loaded once the exact test has passed the first
	@ word. 8 instructions per 8 bytes. Entered at .L<name>_top with `ptr`
	@ 8 below the first doubleword, or at .L<name>_test with it loaded.
	.macro	staggered name, ptr, dist, swap
.L\name\()_top:
	ldrd	r2, r3, [\ptr, #8]!
.L\name\()_test:
	staggered_test \ptr, \dist, r7, r8, r9
	bne	.L\name\()_stop1
.L\name\()_second:
	ldrd	r2, r3, [\ptr, #8]!
	staggered_test \ptr, \dist, r9, r6, r7
	beq	.L\name\()_top
	staggered_stop \swap, \ptr, \dist, r9, r6, r7, .L\name\()_top
.L\name\()_stop1:
	staggered_stop \swap, \ptr, \dist, r7, r8, r9, .L\name\()_second
	.endm

	@ Into the staggered pairs with `ptr` k bytes (1 to 3) past a
	@ doubleword and `other` k past the word above one: the first
	@ doubleword and word, the bytes before the strings set to 0xff.
	.macro	staggered_forced name, k, ptr, other
	ldr	r7, [\other, #-\k]
	ldrd	r2, r3, [\ptr, #-\k]!
	add	\other, \other, #4 - \k
	sub	\other, \other, \ptr
	force	\k, r2, r7
	b	.L\name\()_test
	.endm

	@ A staggered way in: at .L<name>1 to 3, `ptr` that many bytes past a
	@ doubleword, at .L<name>0 on one. 0: the other string's first word
	@ alone, the distance from `ptr` to its next doubleword, then the pairs.
	.macro	stagger name, ptr, other, swap
	.irp	k, 1, 2, 3
.L\name\k:
	staggered_forced \name, \k, \ptr, \other
	.endr
.L\name\()0:
	ldr	r7, [\other], #4
	sub	\other, \other, \ptr
	sub	\ptr, \ptr, #8
	staggered \name, \ptr, \other, \swap
	.endm

	@ The table entry for a at `ao` and b at `bo` past a doubleword.
	.macro	way ao, bo
	.if	(\ao ^ \bo) & 3
	.if	(\ao & 3) == 0
	.word	.Lapart0
	.elseif	(\ao & 3) == 1
	.word	.Lapart1
	.elseif	(\ao & 3) == 2
	.word	.Lapart2
	.else
	.word	.Lapart3
	.endif
	.elseif	\ao == \bo
	.word	.Lsame\ao
	.elseif	\ao < 4
	.word	.Lstag_a\ao
	.else
	.word	.Lstag_b\bo
	.endif
	.endm

	.pushsection .text.strcmp, "ax", %progbits
	.arm
	.align	2
	.global	strcmp
	.type	strcmp, %function
strcmp:
	push	{r4-r10, lr}
	ldr	r4, .Lones
	and	ip, r0, #7
	and	lr, r1, #7
	orr	ip, lr, ip, lsl #3
	ldr	pc, [pc, ip, lsl #2]
	.word	0
	.irp	ao, 0, 1, 2, 3, 4, 5, 6, 7
	.irp	bo, 0, 1, 2, 3, 4, 5, 6, 7
	way	\ao, \bo
	.endr
	.endr

	@ Same offset from a doubleword. 1 to 3: the first pair from the
	@ boundary below.
	.irp	k, 1, 2, 3
.Lsame\k:
	bic	r0, r0, #7
	bic	r1, r1, #7
	ldmia	r0!, {r2, r3}
	ldmia	r1!, {r5, r6}
	force	\k, r2, r5
	b	.Lpairs_test
	.endr
	@ 5 to 7: the first word from the word boundary below, by the exact
	@ test, then pairs.
	.irp	k, 5, 6, 7
.Lsame\k:
	bic	r0, r0, #3
	bic	r1, r1, #3
	ldr	r2, [r0], #4
	ldr	r5, [r1], #4
	force	\k - 4, r2, r5
	syndrome r2, r5, ip, lr
	beq	.Lpairs
	b	.Lfirst
	.endr
	@ 4: the word up to the doubleword alone, then pairs.
.Lsame4:
	ldr	r2, [r0], #4
	ldr	r5, [r1], #4
	sub	ip, r2, r4
	tst	ip, r4, lsl #7
	cmpeq	r2, r5
	beq	.Lsame0
	syndrome r2, r5, ip, lr
	bne	.Lfirst
	@ Both on a doubleword: pairs, 8 instructions per 8 bytes.
.Lsame0:
.Lpairs:
	ldmia	r0!, {r2, r3}
	ldmia	r1!, {r5, r6}
.Lpairs_test:
	and	ip, r2, r3
	sub	ip, ip, r4
	tst	ip, r4, lsl #7
	cmpeq	r2, r5
	cmpeq	r3, r6
	beq	.Lpairs
	@ A stop in the pair: the first word decides, unless it is equal and
	@ holds no null.
	syndrome r2, r5, ip, lr
	bne	.Lfirst
	syndrome r3, r6, ip, lr
	beq	.Lpairs
	decide	r3, r6, ip, lr
.Lfirst:
	decide	r2, r5, ip, lr

	@ Staggered, a at the same offset from a doubleword as b from the word
	@ above one (`ptr` r0, `other` r1), or the other way round.
	stagger	stag_a, r0, r1, 0
	stagger	stag_b, r1, r0, 1

	@ Different offsets from a word. Bytes until a is on a word boundary,
	@ 5 instructions each.
.Lapart1:
	byte_pair
.Lapart2:
	byte_pair
.Lapart3:
	byte_pair
	@ b's aligned word below it, and the budget: the bytes from the next
	@ loads to the nearer page end. a's string goes on at least into its
	@ next byte, so its page counts, less a byte (a whole page would not
	@ fit); b's may end in the word below, so none when b's next load
	@ starts a page.
.Lapart0:
	and	r7, r1, #3
	mov	r7, r7, lsl #3
	rsb	r8, r7, #32
	bic	r1, r1, #3
	ldr	r10, [r1], #4
	mvn	r9, r0, lsl #20
	mov	lr, r1, lsl #20
	rsb	lr, lr, #0
	cmp	r9, lr
	movhi	r9, lr
	@ Two pairs a pass, the word below in r10, then in r6: 14 instructions
	@ per 8 bytes.
.Lapart_pairs:
	put_together_pair r10, r6, bne, .Lapart_stop1
.Lapart_second:
	put_together_pair r6, r10, beq, .Lapart_pairs
	stop_put_together r6, .Lapart_pairs
.Lapart_stop1:
	stop_put_together r10, .Lapart_second
	@ The budget ran out: a is at r0, b at the word below plus its
	@ offset. Four bytes, then the pairs start again.
.Lbudget_out:
	add	r1, r1, r7, lsr #3
	sub	r1, r1, #4
	mov	ip, #4
.Lbytes:
	byte_pair
	subs	ip, ip, #1
	bne	.Lbytes
	b	.Lapart0
.Lbyte_result:
	sub	r0, r2, r5
	pop	{r4-r10, pc}
.Lshort_ones:
	.word	0xffff
.Lones:
	.word	0x01010101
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
