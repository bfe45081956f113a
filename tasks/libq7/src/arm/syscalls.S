@ System-call stubs. Each enters the kernel by a call to the address held in
@ its vector slot; the kernel returns with the result in r0 and preserves
@ r4-r11 and sp, except that the ipc entry hands message registers 0-5 back
@ in r3-r8.

#include <q7/abi/ipc.h>
#include <q7/abi/layout.h>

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

@ getid, kread, thread_switch: jump straight in; the kernel returns to our caller.
.macro direct stub, vec
	.global	\stub
	.type	\stub, %function
\stub:
	slot	\vec
	bx	ip
	.size	\stub, . - \stub
.endm

@ Save lr, call the entry with r0-r3 as received, return r0.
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

	direct	q7_getid, __q7_getid
	direct	q7_kread, __q7_kread
	direct	q7_thread_switch, __q7_thread_switch

	called	q7_unmap, __q7_unmap
	called	q7_kmem_grant, __q7_kmem_grant
	called	q7_kmem_reclaim, __q7_kmem_reclaim
	called	q7_thread_control, __q7_thread_control
	called	q7_exchange_registers, __q7_exchange_registers

@ q7_map(phys, virt, npages, flags, tid): the fifth argument arrives on the
@ stack and goes to the kernel in r4.
	.global	q7_map
	.type	q7_map, %function
q7_map:
	push	{r4, lr}
	ldr	r4, [sp, #8]		@ tid, above the two words just pushed
	slot	__q7_map
	blx	ip
	pop	{r4, pc}
	.size	q7_map, . - q7_map

@ q7_ipc(to, from, tag): tag travels in r3, mr[1..5] in r4-r8; whatever the
@ kernel hands back in r3-r8 is stored into mr[0..5], also after a send only.
	.global	q7_ipc
	.type	q7_ipc, %function
q7_ipc:
	push	{r4-r8, lr}
	mov	r3, r2
	ldr	ip, =UTCB_REF_ADDRESS
	ldr	ip, [ip]
	ldmib	ip, {r4-r8}		@ mr[1]..mr[5]
	slot	__q7_ipc
	blx	ip
	ldr	ip, =UTCB_REF_ADDRESS
	ldr	ip, [ip]
	stmia	ip, {r3-r8}		@ mr[0]..mr[5]
	pop	{r4-r8, pc}
	.size	q7_ipc, . - q7_ipc

	.ltorg
