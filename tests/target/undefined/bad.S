@ The undefined instructions, each at the start of its routine. Each
@ returns, should the instruction ever be passed over.

	.syntax unified
	.text

	.arm
	.global	arm_undefined
	.type	arm_undefined, %function
arm_undefined:
	.word	0xe7f000f0		@ permanently undefined in ARM state
	bx	lr
	.size	arm_undefined, . - arm_undefined

	.global	read_cp15
	.type	read_cp15, %function
read_cp15:
	mrc	p15, 0, r0, c1, c0, 0	@ control register: privileged only
	bx	lr
	.size	read_cp15, . - read_cp15

	.global	read_cp10
	.type	read_cp10, %function
read_cp10:
	mrc	p10, 7, r0, c1, c0, 0	@ vmrs r0, fpscr: floating point is off
	bx	lr
	.size	read_cp10, . - read_cp10

	.thumb
	.global	thumb_undefined
	.type	thumb_undefined, %function
	.thumb_func
thumb_undefined:
	.short	0xde01			@ permanently undefined in Thumb state
	bx	lr
	.size	thumb_undefined, . - thumb_undefined
