@ bool callee_saved_kept(unsigned kip_address): enters the kernel through
@ the getid slot of the kip with r4-r11 set to known values and reports
@ whether they all survived. The ids land on our own stack.

#include <q7/abi/kip.h>

	.syntax unified
	.arm
	.text

.macro pattern reg, n
	ldr	\reg, =(0x01010101 * \n)
.endm

.macro expect reg, n
	ldr	r0, =(0x01010101 * \n)
	cmp	\reg, r0
	movne	r1, #0
.endm

	.global	callee_saved_kept
	.type	callee_saved_kept, %function
callee_saved_kept:
	push	{r4-r11, lr}
	sub	sp, sp, #8		@ the task_ids record
	ldr	ip, [r0, #KIP_GETID]
	pattern	r4, 4
	pattern	r5, 5
	pattern	r6, 6
	pattern	r7, 7
	pattern	r8, 8
	pattern	r9, 9
	pattern	r10, 10
	pattern	r11, 11
	mov	r0, sp
	blx	ip
	mov	r1, #1
	expect	r4, 4
	expect	r5, 5
	expect	r6, 6
	expect	r7, 7
	expect	r8, 8
	expect	r9, 9
	expect	r10, 10
	expect	r11, 11
	mov	r0, r1
	add	sp, sp, #8
	pop	{r4-r11, pc}
	.ltorg
	.size	callee_saved_kept, . - callee_saved_kept
