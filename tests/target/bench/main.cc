// The bench task: every row's figures on the console, between a start and an
// end line that ./bench waits for.
//
// More rows: a group is a function in a source of its own (declared in
// bench.h, listed in CMakeLists.txt) that prints its lines with bench::row;
// call it below. A group that needs other tasks (an IPC partner, say) adds
// their images to the IMAGES of boot-bench in CMakeLists.txt. The counter
// runs from the start of kernel_main, so 0xffffffff minus counter() is the
// instructions since then.
#include "bench.h"

#include <stdio.h>

int main(void)
{
	bench::calibrate();
	printf("BENCH|start|counter overhead %u\n", bench::overhead);
	bench::libc_rows();
	bench::string_rows();
	bench::stdlib_rows();
	bench::sys_rows();
	bench::console_text_check();
	// Last: its heap requests write the message page, which the fault rows
	// need untouched.
	bench::heap_rows();
	printf("BENCH|end\n");
	return 0;
}
