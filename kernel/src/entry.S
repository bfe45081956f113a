@ Exception vectors and the way into and out of the kernel.
@
@ Every exception that the kernel serves comes from user mode. Its entry
@ saves the user registers straight into the running thread's `regs` record
@ (thread::ctx, the record's first member; see kernel/arch.h) and calls a
@ C++ handler with it on the one kernel stack; the handler makes `current`
@ whichever thread runs next, and exit_to_user restores that thread's
@ record. Nothing is copied between a stack frame and the thread: an svc's
@ entry and exit are one store-multiple and one load-multiple of 15
@ registers each. The kernel itself runs with interrupts masked.

#include <q7/abi/regs.h>	/* the frame's offsets, exception kinds, PSR fields */

#define MODE_SVC_MASKED	(PSR_I | PSR_F | PSR_MODE_SVC)

@ The frame is stored with ldm/stm: r0..r14 in register order from its start.
.if FRAME_R0 != 0 || FRAME_SP != 13 * 4 || FRAME_LR != FRAME_SP + 4
.error "the entry code expects r0..r12, sp and lr in register order at the frame's start"
.endif

	.syntax unified
	.arm

	.section .vectors, "ax"
	.global	_start
_start:
	ldr	pc, v_reset
	ldr	pc, v_undef
	ldr	pc, v_svc
	ldr	pc, v_prefetch
	ldr	pc, v_data
	b	.			@ reserved vector
	ldr	pc, v_irq
	ldr	pc, v_fiq
v_reset:	.word	reset_entry
v_undef:	.word	undef_entry
v_svc:		.word	svc_entry
v_prefetch:	.word	prefetch_entry
v_data:		.word	data_entry
		.word	0
v_irq:		.word	irq_entry
v_fiq:		.word	fiq_entry

	.text

@ Entered in SVC mode, MMU off, interrupts masked. Only SVC mode has a
@ stack; every other mode's sp is set on each entry (see from_mode).
reset_entry:
	ldr	sp, =kernel_stack_top
	bl	kernel_main		@ makes the pager current
	b	exit_to_user

@ While a task runs the kernel stack is empty, so the SVC mode's sp is free
@ to point at the running thread's record until the handler is called.
svc_entry:
	ldr	sp, =current
	ldr	sp, [sp]
	stmia	sp, {r0-r14}^		@ r0-r12 and the user's sp and lr
	mrs	r1, spsr		@ no banked register right after a user-bank stm
	str	lr, [sp, #FRAME_PC]
	str	r1, [sp, #FRAME_CPSR]
	mov	r0, sp
	ldr	sp, =kernel_stack_top
	@ The message entry's svc, from user mode in ARM state, goes straight to
	@ the message path: five instructions to tell it from every other svc.
	ldr	r2, =ipc_return
	ldr	r2, [r2]
	and	r3, r1, #(PSR_MODE_MASK | PSR_T)
	cmp	r3, #PSR_MODE_USR
	cmpeq	lr, r2
	bne	1f
	bl	handle_ipc
	b	exit_to_user
1:	bl	handle_svc
	@ fall through

	.global	exit_to_user
exit_to_user:
	ldr	sp, =current
	ldr	sp, [sp]
	ldr	r1, [sp, #FRAME_CPSR]
	msr	spsr_cxsf, r1
	ldr	lr, [sp, #FRAME_PC]
	ldmia	sp, {r0-r14}^		@ r0-r12 and the user's sp and lr
	nop
	movs	pc, lr

@ The other modes: this mode's sp points at the running thread's record
@ while r0-r7, the return address and the saved status go there; the rest
@ is saved from SVC mode, whose r8-r12 are the user's also after an FIQ.
.macro from_mode name, adjust, kind
\name:
	sub	lr, lr, #\adjust
	ldr	sp, =current
	ldr	sp, [sp]
	stmia	sp, {r0-r7}
	str	lr, [sp, #FRAME_PC]
	mrs	r0, spsr
	str	r0, [sp, #FRAME_CPSR]
	mov	r0, sp
	msr	cpsr_c, #MODE_SVC_MASKED
	mov	r1, #\kind
	b	save_the_rest
.endm

	from_mode undef_entry, 4, EXC_UNDEF
	from_mode prefetch_entry, 4, EXC_PREFETCH
	from_mode data_entry, 8, EXC_DATA
	from_mode irq_entry, 4, EXC_IRQ
	from_mode fiq_entry, 4, EXC_FIQ

@ r0: the thread's record, r0-r7, pc and cpsr saved; r1: the exception kind.
save_the_rest:
	add	r2, r0, #FRAME_R0 + 8 * 4
	stmia	r2, {r8-r12}
	add	r2, r0, #FRAME_SP
	stmia	r2, {sp, lr}^		@ the user's sp and lr
	nop
	ldr	sp, =kernel_stack_top
	bl	handle_exception
	b	exit_to_user

	.ltorg

	.bss
	.align	3
kernel_stack:	.space	8192
kernel_stack_top:
