// SP804 timer 0 counts down at 1 MHz and raises VIC line 4 every tick.
#include <kernel/clock.h>
#include <kernel/irq.h>
#include <kernel/mm.h>

namespace {

constexpr u32 VIC = DEVICE_VA(0x10140000u);
constexpr u32 VIC_IRQ_STATUS = 0x000;
constexpr u32 VIC_INT_SELECT = 0x00c; // 0: IRQ, not FIQ
constexpr u32 VIC_INT_ENABLE = 0x010;
constexpr u32 VIC_TIMER01 = 1u << 4;

constexpr u32 TIMER0 = DEVICE_VA(0x101e2000u);
constexpr u32 TIMER_LOAD = 0x00;
constexpr u32 TIMER_CONTROL = 0x08;
constexpr u32 TIMER_INTCLR = 0x0c;
constexpr u32 TIMER_MIS = 0x14;
// Enable, periodic, interrupt enable, 32-bit counter, no prescale.
constexpr u32 TIMER_CTRL_VALUE = 1u << 7 | 1u << 6 | 1u << 5 | 1u << 1;
constexpr u32 TICK_US = 10000; // a task's time slice

volatile u32 &reg(u32 base, u32 off)
{
	return *(volatile u32 *)(base + off);
}

} // namespace

void timer_init()
{
	reg(TIMER0, TIMER_CONTROL) = 0;
	reg(TIMER0, TIMER_LOAD) = TICK_US;
	reg(TIMER0, TIMER_INTCLR) = 1;
	reg(TIMER0, TIMER_CONTROL) = TIMER_CTRL_VALUE;
	reg(VIC, VIC_INT_SELECT) = 0;
	reg(VIC, VIC_INT_ENABLE) = VIC_TIMER01;
}

bool irq_service()
{
	if (!(reg(VIC, VIC_IRQ_STATUS) & VIC_TIMER01) || !(reg(TIMER0, TIMER_MIS) & 1))
		return false;
	reg(TIMER0, TIMER_INTCLR) = 1;
	clock_tick();
	return true;
}
