// The timer tick: SP804 timer 0 through the PL190 VIC.
#pragma once

void timer_init();
// Serves pending interrupts; true when a tick came.
bool irq_service();
