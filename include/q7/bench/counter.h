// The instruction counter of bench builds: SP804 timer 1 of the board's first
// timer pair (0x101e2000), run free from 0xffffffff downwards by the bench
// kernel and mapped read-only into every task one page above the kip page.
// Under QEMU with -icount shift=0 and the timer's clock at 1 GHz
// (-global sp804.freq1=1000000000) it falls by one per guest instruction.
// Normal builds neither start the timer nor map its page.
#pragma once

#include <q7/api/kip.h>

#define BENCH_TIMER_PHYS  0x101e2000u
#define BENCH_TIMER_VA	  (KIP_ADDRESS + PAGE_SIZE)
#define BENCH_TIMER1	  0x20u // timer 1's registers within the page
#define BENCH_TIMER_VALUE 0x04u // current value, counting down
