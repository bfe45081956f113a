// The clock: the kernel interface page's system_clock entry, code the task
// calls that reads the board's free-running timer (no kernel call).
#include <q7lib/arch/syscalls.h>
#include <time.h>

extern "C" {

clock_t clock(void)
{
	return (clock_t)q7_system_clock();
}

int clock_gettime(int clock_id, struct timespec *tp)
{
	if (clock_id != CLOCK_MONOTONIC)
		return -1;
	const u64 us = q7_system_clock();
	tp->tv_sec = (time_t)(us / 1000000);
	tp->tv_nsec = (long)(us % 1000000) * 1000;
	return 0;
}

} // extern "C"
