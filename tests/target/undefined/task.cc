// An undefined-instruction task: built once per case (CASE), it says where
// its undefined instruction is, executes it, and prints a FAIL line should it
// ever come back.
//   undef_arm    a permanently undefined ARM instruction
//   undef_thumb  a permanently undefined Thumb instruction
//   cp15_read    mrc p15 (the control register) from user mode
//   cp10_read    vmrs of the floating-point status, floating point off
//                (QEMU lets user mode read the system id, fpsid, and cp14)
#include <q7/arch/arm/types.h>
#include <stdio.h>

extern "C" void arm_undefined(void);
extern "C" void thumb_undefined(void);
extern "C" void read_cp15(void);
extern "C" void read_cp10(void);

enum { undef_arm, undef_thumb, cp15_read, cp10_read };

int main(void)
{
	void (*routines[])(void) = {arm_undefined, thumb_undefined, read_cp15, read_cp10};
	void (*volatile run)(void) = routines[CASE];
	printf(TAG ": undefined instruction at 0x%x.\n", (u32)(unsigned long)run & ~1u);
	run();
	printf("FAIL " TAG ": went on.\n");
	return 0;
}
