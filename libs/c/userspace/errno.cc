// The task's error number: one thread per task, so one plain global.
#include <errno.h>

int errno;
