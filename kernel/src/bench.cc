// The instruction counter of bench builds and the start-up moments of the
// start-up bench build (see kernel/bench.h); nothing in other builds.
#ifdef Q7_BENCH
#include <kernel/bench.h>
#include <kernel/console.h>
#include <kernel/mm.h>
#include <q7/abi/ipc.h>
#include <q7/bench/counter.h>

namespace {

constexpr u32 TIMER_LOAD = 0x00;
constexpr u32 TIMER_CONTROL = 0x08;
constexpr u32 FREE_RUNNING = 1u << 7 | 1u << 1; // enabled, 32-bit, no interrupt

volatile u32 &timer1(u32 base, u32 off)
{
	return *(volatile u32 *)(base + BENCH_TIMER1 + off);
}

} // namespace

void bench_counter_start()
{
	timer1(BENCH_TIMER_PHYS, TIMER_CONTROL) = 0;
	timer1(BENCH_TIMER_PHYS, TIMER_LOAD) = 0xffffffffu;
	timer1(BENCH_TIMER_PHYS, TIMER_CONTROL) = FREE_RUNNING;
}

#ifdef Q7_BENCH_STARTUP
namespace {

u32 since_reset()
{
	return 0xffffffffu - timer1(DEVICE_VA(BENCH_TIMER_PHYS), BENCH_TIMER_VALUE);
}

u32 first_wait; // 0 until the pager first waits for any sender
int syncs;

} // namespace

void bench_ipc(const thread *t)
{
	if (t->tid == PAGER_TID && !first_wait && (s32)t->ctx.r[1] == TID_ANY)
		first_wait = since_reset();
}

void bench_delivered(const thread *receiver, const u32 *msg)
{
	if (receiver->tid != PAGER_TID || msg[0] != IPC_TAG_SYNC || ++syncs != 2)
		return;
	const u32 synced = since_reset();
	// On a line of their own, whatever a task was printing.
	kprintf("\nBENCH|reset to the first 'Initiating ipc.'|%d|-|1|ok\n", first_wait);
	kprintf("BENCH|reset to both tasks synced|%d|-|1|ok\n", synced);
}
#endif // Q7_BENCH_STARTUP
#endif // Q7_BENCH
