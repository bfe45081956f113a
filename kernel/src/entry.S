@ Exception vectors and the way into and out of the kernel.
@
@ Every exception that the kernel serves comes from user mode. Its entry
@ saves the user registers as a `regs` frame (see kernel/arch.h) at the top
@ of the one kernel stack and calls a C++ handler with the frame; the
@ handler leaves there the registers of whichever thread runs next, and
@ exit_to_user restores them. The kernel itself runs with interrupts masked.

#include <q7/abi/regs.h>	/* the frame's offsets, exception kinds, PSR fields */

#define MODE_SVC_MASKED	(PSR_I | PSR_F | PSR_MODE_SVC)
#define MODE_IRQ_MASKED	(PSR_I | PSR_F | PSR_MODE_IRQ)
#define MODE_ABT_MASKED	(PSR_I | PSR_F | PSR_MODE_ABT)
#define MODE_UND_MASKED	(PSR_I | PSR_F | PSR_MODE_UND)

@ The frame is stored with ldm/stm: r0..r12 from its start, sp and lr together.
.if FRAME_R0 != 0 || FRAME_LR != FRAME_SP + 4
.error "the entry code expects r0..r12 at the frame's start and lr right after sp"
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

@ Entered in SVC mode, MMU off, interrupts masked. The other exception
@ modes get a three-word scratch area as their stack; only SVC mode has a
@ real one.
reset_entry:
	msr	cpsr_c, #MODE_IRQ_MASKED
	ldr	sp, =irq_scratch
	msr	cpsr_c, #MODE_ABT_MASKED
	ldr	sp, =abt_scratch
	msr	cpsr_c, #MODE_UND_MASKED
	ldr	sp, =und_scratch
	msr	cpsr_c, #MODE_SVC_MASKED
	ldr	sp, =kernel_stack_top
	sub	sp, sp, #FRAME_SIZE
	mov	r0, sp
	bl	kernel_main		@ fills the frame with the pager's start
	b	exit_to_user

svc_entry:
	sub	sp, sp, #FRAME_SIZE
	stmia	sp, {r0-r12}
	add	r0, sp, #FRAME_SP
	stmia	r0, {sp, lr}^		@ the user's sp and lr
	nop
	str	lr, [sp, #FRAME_PC]
	mrs	r1, spsr
	str	r1, [sp, #FRAME_CPSR]
	mov	r0, sp
	bl	handle_svc
	@ fall through

	.global	exit_to_user
exit_to_user:
	ldr	r1, [sp, #FRAME_CPSR]
	msr	spsr_cxsf, r1
	add	r0, sp, #FRAME_SP
	ldmia	r0, {sp, lr}^
	nop
	ldr	lr, [sp, #FRAME_PC]
	ldmia	sp, {r0-r12}
	add	sp, sp, #FRAME_SIZE
	movs	pc, lr

@ The other modes: park r0, the return address and the saved status in the
@ mode's scratch area, move to SVC mode and build the frame there.
.macro from_mode name, adjust, kind
\name:
	sub	lr, lr, #\adjust
	stmia	sp, {r0, lr}
	mrs	lr, spsr
	str	lr, [sp, #8]
	mov	r0, sp
	msr	cpsr_c, #MODE_SVC_MASKED
	mov	lr, #\kind		@ the SVC mode's lr: nothing lives there
	b	save_from_scratch
.endm

	from_mode undef_entry, 4, EXC_UNDEF
	from_mode prefetch_entry, 4, EXC_PREFETCH
	from_mode data_entry, 8, EXC_DATA
	from_mode irq_entry, 4, EXC_IRQ
	from_mode fiq_entry, 4, EXC_FIQ

@ r0: scratch area {r0, pc, cpsr}; lr: the exception kind.
save_from_scratch:
	sub	sp, sp, #FRAME_SIZE
	stmib	sp, {r1-r12}		@ r1..r12 at offsets 4..48
	ldr	r1, [r0]
	str	r1, [sp]
	ldr	r1, [r0, #4]
	str	r1, [sp, #FRAME_PC]
	ldr	r1, [r0, #8]
	str	r1, [sp, #FRAME_CPSR]
	add	r1, sp, #FRAME_SP
	stmia	r1, {sp, lr}^
	nop
	mov	r1, lr
	mov	r0, sp
	bl	handle_exception
	b	exit_to_user

	.ltorg

	.bss
	.align	3
irq_scratch:	.space	12
abt_scratch:	.space	12
und_scratch:	.space	12
	.align	3
kernel_stack:	.space	8192
kernel_stack_top:
