// A breakpoint task: built once per case (CASE), it says where its bad
// instruction is, executes it, and prints a FAIL line should it ever come back.
//   bkpt_arm       bkpt in the image's ARM code
//   bkpt_thumb     bkpt in the image's Thumb code
//   bkpt_stack     bkpt in ARM code copied onto the task's stack page: the
//                  page is written, so the pager must not take the
//                  breakpoint for a first read and map a page over it
//   bx_misaligned  a branch to an ARM address that is 2 mod 4
#include <q7/arch/arm/types.h>
#include <stdio.h>

extern "C" void arm_bkpt(void);
extern "C" void thumb_bkpt(void);
extern "C" void arm_branch(u32 target);

enum { bkpt_arm, bkpt_thumb, bkpt_stack, bx_misaligned };

// The routine's address, its Thumb bit taken off.
static u32 code_address(void (*routine)(void))
{
	return (u32)(unsigned long)routine & ~1u;
}

int main(void)
{
	// arm_bkpt's two words, for bkpt_stack. QEMU keeps no caches, so the
	// copy runs without cache maintenance (which user mode cannot do).
	u32 on_stack[2];
	void (*volatile run)(void) = nullptr;
	u32 address = 0;
	switch (CASE) {
	case bkpt_arm:
		run = arm_bkpt;
		address = code_address(run);
		break;
	case bkpt_thumb:
		run = thumb_bkpt;
		address = code_address(run);
		break;
	case bkpt_stack:
		__builtin_memcpy(on_stack, (const void *)code_address(arm_bkpt), sizeof(on_stack));
		run = (void (*)(void))on_stack;
		address = (u32)(unsigned long)on_stack;
		break;
	case bx_misaligned: address = code_address(arm_bkpt) + 2; break;
	}
	printf(TAG ": bad instruction at 0x%x.\n", address);
	if (run)
		run();
	else
		arm_branch(address);
	printf("FAIL " TAG ": went on.\n");
	return 0;
}
