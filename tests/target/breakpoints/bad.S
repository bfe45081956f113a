@ The breakpoint routines of the breakpoint tasks. Each returns, should
@ the breakpoint ever be passed over.

	.syntax unified
	.text

	.arm
	.global	arm_bkpt
	.type	arm_bkpt, %function
arm_bkpt:
	bkpt	#0x12
	bx	lr
	.size	arm_bkpt, . - arm_bkpt

	.thumb
	.global	thumb_bkpt
	.type	thumb_bkpt, %function
	.thumb_func
thumb_bkpt:
	bkpt	#0x34
	bx	lr
	.size	thumb_bkpt, . - thumb_bkpt

	@ Branches to r0 in ARM state: bit 0 clear, whatever bit 1 says.
	.arm
	.global	arm_branch
	.type	arm_branch, %function
arm_branch:
	bic	r0, r0, #1
	bx	r0
	.size	arm_branch, . - arm_branch
