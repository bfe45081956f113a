// Microseconds since boot for the tasks, from SP804 timer 2 (kernel/src/clock.cc).
#pragma once

// Starts the timer; once the kip page is mapped in the running space.
void clock_init();
// At every tick: the base moves on by the time since the last.
void clock_tick();
