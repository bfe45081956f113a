// The board build: the machine stays where it stopped, interrupts off.
#include <kernel/console.h>

void machine_stop(int)
{
	for (;;)
		cp15::wait_for_interrupt();
}
