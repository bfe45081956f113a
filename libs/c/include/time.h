// Time: a monotonic clock in microseconds since boot, read from the kernel
// interface page's clock entry without a kernel call (userspace/time.cc).
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef long long clock_t;
typedef long long time_t;

struct timespec {
	time_t tv_sec;
	long tv_nsec;
};

// clock() counts microseconds since boot: the task's processor time is not
// kept apart from the others', so what it measures is time that passed.
#define CLOCKS_PER_SEC	((clock_t)1000000)
#define CLOCK_MONOTONIC 1

clock_t clock(void);
// CLOCK_MONOTONIC only: 0, the time since boot in *tp; any other clock -1.
int clock_gettime(int clock_id, struct timespec *tp);

#ifdef __cplusplus
}
#endif
