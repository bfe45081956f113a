// main's return as exit(main's result), for tasks built with q7_task's
// EXIT_ON_RETURN: the linker's --wrap=main sends start-up's call of main
// here, and this calls the task's own. Other images never link it.
#include <stdlib.h>

extern "C" int __real_main(int argc, char **argv);

extern "C" int __wrap_main(int argc, char **argv)
{
	exit(__real_main(argc, argv));
}
