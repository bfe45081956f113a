// The clock tasks read without a kernel call. SP804 timer 2 (the board's
// second timer pair; timer 0 is the tick, timer 1 the bench's counter) runs
// free from 0xffffffff downwards at 1 MHz, and its page is mapped read-only
// into every space at CLOCK_TIMER_ADDRESS. Its 32 bits wrap after 71
// minutes, so at every tick the kernel adds the time since the last one to
// a 64-bit base in the kip page: a read is then base + (snapshot - now),
// right as long as ticks come less than 71 minutes apart. The reader
// (clock_user.S, in a page of its own the tasks may execute) rereads when
// the tick's sequence word moved under it; the update runs with interrupts
// off on the one core, so it is never seen half done.
#include <kernel/clock.h>
#include <kernel/kip.h>
#include <kernel/mm.h>

namespace {

constexpr u32 TIMER2 = DEVICE_VA(CLOCK_TIMER_PHYS);
constexpr u32 TIMER_LOAD = 0x00;
constexpr u32 TIMER_CONTROL = 0x08;
constexpr u32 FREE_RUNNING = 1u << 7 | 1u << 1; // enabled, 32-bit, no interrupt

volatile u32 &reg(u32 off)
{
	return *(volatile u32 *)(TIMER2 + off);
}

// Written through the kip's own address, the one the tasks read it at: on
// this core's virtually tagged cache another alias could hold stale lines.
volatile kip_clock &words()
{
	return *(volatile kip_clock *)(KIP_ADDRESS + offsetof(kip_page, clock));
}

} // namespace

void clock_init()
{
	reg(TIMER_CONTROL) = 0;
	reg(TIMER_LOAD) = 0xffffffffu;
	reg(TIMER_CONTROL) = FREE_RUNNING;
	words().snapshot = reg(CLOCK_TIMER_VALUE);
}

void clock_tick()
{
	volatile kip_clock &c = words();
	const u32 now = reg(CLOCK_TIMER_VALUE);
	const u64 base = ((u64)c.base_hi << 32 | c.base_lo) + (u32)(c.snapshot - now);
	c.base_lo = (u32)base;
	c.base_hi = (u32)(base >> 32);
	c.snapshot = now;
	c.sequence = c.sequence + 1;
}
