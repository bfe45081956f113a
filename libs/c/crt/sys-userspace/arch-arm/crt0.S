@ Entry of every image: the first instruction at the image's virtual base.
@ Nothing is copied or cleared: the loader leaves the image in memory as
@ linked, zero-initialised data already zero.

	.syntax unified
	.arm
	.section .text.head, "ax"
	.global	_start
	.type	_start, %function
_start:
	ldr	sp, =__stack
	bl	platform_init		@ the UART, before anything can print
	bl	__q7_init		@ the system-call vector, before any kernel call
	@ The constructors of C++ globals, in link order: the link script puts
	@ .preinit_array right before .init_array, so one walk runs both. In an
	@ image without any the two bounds are equal and nothing runs.
	ldr	r4, =__preinit_array_start
	ldr	r5, =__init_array_end
2:	cmp	r4, r5
	bhs	3f
	ldr	r3, [r4], #4
	blx	r3			@ may clobber r0-r3, ip, lr and the flags
	b	2b
3:	mov	r0, #0			@ argc: no arguments
	mov	r1, #0			@ argv: a null pointer
	bl	main			@ result ignored
1:	b	1b			@ main returned: idle here for good, no kernel call
	.ltorg
	.size	_start, . - _start
