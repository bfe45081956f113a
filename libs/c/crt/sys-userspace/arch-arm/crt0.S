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
	bl	main			@ result ignored
1:	b	1b			@ main returned: idle here for good, no kernel call
	.ltorg
	.size	_start, . - _start
