@ The misaligned accesses, each at the address in r0.

	.syntax unified
	.arm
	.text

	.global	load_pair
	.type	load_pair, %function
load_pair:
	ldrd	r2, r3, [r0]
	bx	lr
	.size	load_pair, . - load_pair

	.global	load_multiple
	.type	load_multiple, %function
load_multiple:
	ldm	r0, {r2, r3}
	bx	lr
	.size	load_multiple, . - load_multiple

	.global	swap_word
	.type	swap_word, %function
swap_word:
	swp	r1, r1, [r0]
	bx	lr
	.size	swap_word, . - swap_word
