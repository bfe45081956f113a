@ System-call stubs. Each enters the kernel by a call to the address held in
@ its vector slot; the kernel returns with the result in r0 and preserves
@ r4-r11 and sp, except that the ipc entry hands message registers 0-5 back
@ in r3-r8.

#include <q7/abi/ipc.h>
#include <q7/abi/layout.h>
#include <q7/abi/ops.h>

@ q7_ipc moves the six message registers with one ldm/stm at the utcb's
@ address itself.
.if UTCB_MR_OFFSET != 0 || UTCB_MR_COUNT != 6
.error "q7_ipc expects mr[0..5] at the start of the utcb"
.endif

	.syntax unified
	.arm
	.text

@ Load the slot's address into ip, without touching r0-r3.
.macro slot name
	ldr	ip, =\name
	ldr	ip, [ip]
.endm

@ One macro per stub shape of q7/abi/ops.h, each taking the stub's name and
@ its vector slot's.

@ direct: jump straight in; the kernel returns to our caller.
.macro direct stub, vec
	.global	\stub
	.type	\stub, %function
\stub:
	slot	\vec
	bx	ip
	.size	\stub, . - \stub
.endm

@ called: save lr, call the entry with r0-r3 as received, return r0.
.macro called stub, vec
	.global	\stub
	.type	\stub, %function
\stub:
	push	{lr}
	slot	\vec
	blx	ip
	pop	{pc}
	.size	\stub, . - \stub
.endm

@ fifth, as q7_map(phys, virt, npages, flags, tid): the fifth argument
@ arrives on the stack and goes to the kernel in r4.
.macro fifth stub, vec
	.global	\stub
	.type	\stub, %function
\stub:
	push	{r4, lr}
	ldr	r4, [sp, #8]		@ above the two words just pushed
	slot	\vec
	blx	ip
	pop	{r4, pc}
	.size	\stub, . - \stub
.endm

@ message, as q7_ipc(to, from, tag): tag travels in r3, mr[1..5] in r4-r8;
@ whatever the kernel hands back in r3-r8 is stored into mr[0..5], also
@ after a send only, and the sender's id it hands back in r1 into the
@ utcb's tid word.
.macro message stub, vec
	.global	\stub
	.type	\stub, %function
\stub:
	push	{r4-r8, lr}
	mov	r3, r2
	ldr	ip, =UTCB_REF_ADDRESS
	ldr	ip, [ip]
	ldmib	ip, {r4-r8}		@ mr[1]..mr[5]
	slot	\vec
	blx	ip
	ldr	ip, =UTCB_REF_ADDRESS
	ldr	ip, [ip]
	stmia	ip, {r3-r8}		@ mr[0]..mr[5]
	str	r1, [ip, #UTCB_TID_OFFSET]
	pop	{r4-r8, pc}
	.size	\stub, . - \stub
.endm

#define X(name, ID, stub, ...) stub q7_##name, __q7_##name;
	Q7_OPS(X)
#undef X

	.ltorg
