// The test build: ARM semihosting SYS_EXIT ends the emulator, so a test
// learns of a panic at once instead of waiting out its time limit.
#include <kernel/console.h>

void machine_stop(int code)
{
	// ADP_Stopped_ApplicationExit reports success; any other reason a failure.
	register u32 op asm("r0") = 0x18;			       // SYS_EXIT
	register u32 reason asm("r1") = code == 0 ? 0x20026 : 0x20024; // ..., ADP_Stopped_RunTimeError
	asm volatile("svc 0x123456" : : "r"(op), "r"(reason) : "memory");
	for (;;)
		cp15::wait_for_interrupt();
}
