@ Exception vectors and the way into and out of the kernel.
@
@ Every exception that the kernel serves comes from user mode. Its entry
@ saves the user registers straight into the running thread's `regs` record
@ (thread::ctx, the record's first member; see kernel/arch.h) and calls a
@ C++ handler with it on the one kernel stack; the handler makes `current`
@ whichever thread runs next, and exit_to_user restores that thread's
@ record. Nothing is copied between a stack frame and the thread: an svc's
@ entry and exit are one store-multiple and one load-multiple of 15
@ registers each. The pager's one-page map and unmap never reach C: they
@ run here and go straight back. The kernel itself runs with interrupts
@ masked.

#include <q7/abi/calls.h>	/* PAGER_TID, the map flags */
#include <q7/abi/errno.h>
#include <q7/abi/layout.h>
#include <q7/abi/regs.h>	/* the frame's offsets, exception kinds, PSR fields */
#include <kernel/fast_calls.h>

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

@ While a task runs the kernel stack is empty, and the SVC mode's sp points
@ at the running thread's record: exit_to_user leaves it there, so an svc
@ saves the registers through it at once.
svc_entry:
	stmia	sp, {r0-r14}^		@ r0-r12 and the user's sp and lr
	mrs	r12, spsr		@ no banked register right after a user-bank stm
	str	lr, [sp, #FRAME_PC]
	str	r12, [sp, #FRAME_CPSR]
	@ An svc from user mode in ARM state leaves in r2 where it returns to,
	@ counted from the message entry's return: 0 for the message entry,
	@ which goes straight to the message path with its arguments still in
	@ r0, r1 and r3, one and two entries on for map and unmap; any other
	@ svc leaves the entry's address there.
	and	r2, r12, #(PSR_MODE_MASK | PSR_T)
	cmp	r2, #PSR_MODE_USR
	ldr	r2, =KIP_ENTRY_RETURN(OP_NUMBER_IPC)
	subseq	r2, lr, r2
	bne	1f
	mov	r2, sp
	ldr	sp, =kernel_stack_top
	bl	handle_ipc
	b	exit_to_user
1:	mov	r0, sp
	cmp	r2, #(KIP_ENTRY_RETURN(OP_NUMBER_MAP) - KIP_ENTRY_RETURN(OP_NUMBER_IPC))
	beq	map_one
	cmp	r2, #(KIP_ENTRY_RETURN(OP_NUMBER_UNMAP) - KIP_ENTRY_RETURN(OP_NUMBER_IPC))
	beq	unmap_one
@ r0 and sp: the thread's record, with its registers as the svc found them.
general_svc:
	ldr	sp, =kernel_stack_top
	bl	handle_svc
	b	exit_to_user

@ The pager's one-page map and unmap, as nearly every one of its calls is:
@ the argument checks as a few compares, the walk to the page's descriptor
@ once, and back to the pager, which goes on running, with no C frame. sp
@ and r0 point at the pager's record, which holds every register of the
@ call; r1-r12 are scratch and go back from there. A range of pages or
@ another caller goes to the general path, which checks the call again
@ (q7/lib/call_checks.h); a good map into a megabyte without its coarse
@ table yet ends on the C side. Every refusal past the caller's is E_INVAL.

@ \va (page-aligned) outside the kernel's ranges: below the device window
@ or between it and the kip page, each one unsigned compare.
.macro user_page va, scratch
	sub	\scratch, \va, #KERNEL_RAM_END
	cmp	\scratch, #(KERNEL_DEVICE_WINDOW - KERNEL_RAM_END)
	subhs	\scratch, \va, #KERNEL_DEVICE_WINDOW_END
	cmphs	\scratch, #(KIP_ADDRESS - KERNEL_DEVICE_WINDOW_END)
	bhs	refused
.endm
@ Thread \tid has a space: it exists and is not stopped. \thread becomes
@ its record, from the table's base in it.
.macro has_space tid, thread, scratch
	cmp	\tid, #THREAD_COUNT
	bhs	refused
	add	\thread, \thread, \tid, lsl #THREAD_SHIFT
	ldrb	\scratch, [\thread, #THREAD_STATE_OFFSET]
	cmp	\scratch, #THREAD_STATE_FREE
	cmpne	\scratch, #THREAD_STATE_STOPPED
	beq	refused
.endm
@ \entry: the first-level entry of \va in \thread's space; flags: eq for a
@ coarse table, and then \entry is the table.
.macro coarse_table va, thread, entry, scratch
	ldr	\entry, [\thread, #THREAD_L1_OFFSET]
	lsr	\scratch, \va, #SECTION_SHIFT
	ldr	\entry, [\entry, \scratch, lsl #2]
	and	\scratch, \entry, #3
	cmp	\scratch, #L1_TYPE_COARSE
	biceq	\entry, \entry, #0xff	@ the table is 1 KiB aligned
	biceq	\entry, \entry, #0x300
.endm

@ A page that user_page lets through never lies in the UART's megabyte or
@ the kip's, whose shared tables are the kernel's: the kip's starts at
@ KIP_ADDRESS, and the UART's lies in the kernel's RAM.
.if (UART_ADDRESS >> SECTION_SHIFT) >= (KERNEL_RAM_END >> SECTION_SHIFT)
.error "the UART's megabyte lies in the user part"
.endif
.if KIP_ADDRESS & ((1 << SECTION_SHIFT) - 1)
.error "the kip's megabyte starts below the kip page"
.endif

@ q7_map(phys, virt, npages, flags, tid)
map_one:
	ldmia	sp, {r1-r5}		@ phys, virt, npages, flags, tid
	ldr	r6, =threads
	cmp	r3, #1
	cmpeq	sp, r6			@ the caller is the pager, threads[PAGER_TID]
	bne	general_svc
	@ Both addresses on a page boundary, flags MAP_USR_RW or MAP_USR_RO.
	cmp	r4, #MAP_USR_RO
	orrls	r7, r1, r2
	movsls	r7, r7, lsl #(32 - PAGE_SHIFT)
	bne	refused
	user_page r2, r7
	has_space r5, r6, r7
	@ The frame is RAM past the kernel's own and not granted to it: one
	@ bit per frame in granted_frames.
	ldr	r7, =ram_size
	ldr	r7, [r7]
	ldr	r8, =__kernel_end
	cmp	r1, r7
	bhs	refused
	cmp	r1, r8
	blo	refused
	ldr	r7, =granted_frames
	lsr	r8, r1, #(PAGE_SHIFT + 5)
	ldr	r7, [r7, r8, lsl #2]
	lsr	r8, r1, #PAGE_SHIFT
	and	r8, r8, #31
	lsr	r7, r7, r8
	tst	r7, #1
	bne	refused
	coarse_table r2, r6, r7, r8
	bne	new_table
	cmp	r4, #MAP_USR_RW		@ the descriptor's low bits fit no immediate
	ldreq	r8, =PTE_LOW_RW
	ldrne	r8, =PTE_LOW_RO
	orr	r8, r1, r8
	lsl	r2, r2, #(32 - SECTION_SHIFT)
	str	r8, [r7, r2, lsr #(32 - SECTION_SHIFT + PAGE_SHIFT - 2)]	@ the page's slot: its index in bits 19..12
	b	page_changed

@ The call is good and the megabyte has no coarse table yet: the C side
@ takes one (kernel/syscall.h), on the kernel stack; r11 keeps the record,
@ and the spsr stays the caller's, as no exception comes in the kernel.
new_table:
	mov	r0, r6			@ the target thread, phys and virt in r1, r2
	mov	r3, r4			@ flags
	mov	r11, sp
	ldr	sp, =kernel_stack_top
	bl	map_in_new_table
	mov	sp, r11
	ldr	lr, [sp, #FRAME_PC]	@ the call took lr
	cmp	r0, #0
	beq	page_changed
	b	result			@ it flushed already

@ q7_unmap(virt, npages, tid)
unmap_one:
	ldmia	sp, {r1-r3}		@ virt, npages, tid
	ldr	r6, =threads
	cmp	r2, #1
	cmpeq	sp, r6
	bne	general_svc
	movs	r7, r1, lsl #(32 - PAGE_SHIFT)
	bne	refused
	user_page r1, r7
	has_space r3, r6, r7
	coarse_table r1, r6, r7, r8
	bne	page_changed		@ no table, nothing mapped there
	lsl	r1, r1, #(32 - SECTION_SHIFT)
	mov	r8, #0
	str	r8, [r7, r1, lsr #(32 - SECTION_SHIFT + PAGE_SHIFT - 2)]
	@ fall through

@ A mapping changed: every dirty line to memory, every stale line and TLB
@ entry gone, as cp15::flush_all does; the result is 0.
page_changed:
1:	mrc	p15, 0, r15, c7, c14, 3	@ test, clean and invalidate: Z once no dirty line is left
	bne	1b
	mov	r0, #0
	mcr	p15, 0, r0, c7, c10, 4	@ drain the write buffer
	mcr	p15, 0, r0, c7, c5, 0	@ invalidate the I-cache
	mcr	p15, 0, r0, c8, c7, 0	@ invalidate the TLBs
	ldmib	sp, {r1-r12}
	movs	pc, lr

refused:
	mov	r0, #E_INVAL
result:
	ldmib	sp, {r1-r12}
	movs	pc, lr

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
@ while the registers go there. The store-multiple of the user bank saves
@ the user's r0-r12, sp and lr from any mode (after an FIQ too, whose own
@ r8-r12 are banked). A data abort, nearly always a page fault for the
@ pager, has a handler of its own; every other kind goes to one handler
@ with its kind in r1.
.macro from_mode name, adjust, kind, handler
\name:
	sub	lr, lr, #\adjust
	ldr	sp, =current
	ldr	sp, [sp]
	stmia	sp, {r0-r14}^		@ r0-r12 and the user's sp and lr
	mrs	r0, spsr		@ no banked register right after a user-bank stm
	str	lr, [sp, #FRAME_PC]
	str	r0, [sp, #FRAME_CPSR]
	mov	r0, sp
	msr	cpsr_c, #MODE_SVC_MASKED
	mov	r1, #\kind
	ldr	sp, =kernel_stack_top
	bl	\handler
	b	exit_to_user
.endm

	from_mode undef_entry, 4, EXC_UNDEF, handle_exception
	from_mode prefetch_entry, 4, EXC_PREFETCH, handle_exception
	from_mode data_entry, 8, EXC_DATA, handle_data_abort
	from_mode irq_entry, 4, EXC_IRQ, handle_exception
	from_mode fiq_entry, 4, EXC_FIQ, handle_exception

	.ltorg

	.bss
	.align	3
kernel_stack:	.space	8192
kernel_stack_top:
