@ The kip's system_clock entry: code the task runs in user mode, in a page
@ of its own that the kernel maps read-only at CLOCK_CODE_ADDRESS (the
@ kip's slot points at its first instruction). It reads only what a task
@ may: the kip page's clock words and the clock timer's page, both at
@ fixed addresses, so it runs at any address (the literals travel with it).
@ u64 system_clock(void): microseconds since boot in r0 (low) and r1;
@ 14 instructions when no tick lands inside it.

#include <q7/abi/layout.h>
#include <kernel/kip_clock.h>

	.syntax unified
	.arm
	.section .user_text, "ax"
	.global	clock_user_read
	.type	clock_user_read, %function
clock_user_read:
	push	{r4}
	ldr	ip, 2f
1:	ldr	r4, [ip, #KIP_CLOCK_SEQUENCE]
	ldr	r3, [ip, #KIP_CLOCK_SNAPSHOT]
	ldr	r2, 3f
	ldr	r2, [r2, #CLOCK_TIMER_VALUE]
	ldr	r0, [ip, #KIP_CLOCK_BASE_LO]
	ldr	r1, [ip, #KIP_CLOCK_BASE_HI]
	sub	r3, r3, r2		@ microseconds since the last tick, mod 2^32
	ldr	r2, [ip, #KIP_CLOCK_SEQUENCE]
	cmp	r2, r4
	bne	1b			@ a tick moved the base meanwhile
	adds	r0, r0, r3
	adc	r1, r1, #0
	pop	{r4}
	bx	lr
2:	.word	KIP_ADDRESS + KIP_CLOCK_OFFSET
3:	.word	CLOCK_TIMER_ADDRESS
	.size	clock_user_read, . - clock_user_read
