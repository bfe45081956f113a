// A small stand-in pager and task that bring the kernel up without the real
// images: one program, linked as the pager and as a task. As thread 0 it
// reads the kernel data, starts every further image as task i (image i) and
// serves their faults with the image's own frames, read-write, and fresh
// zeroed frames elsewhere; as a task it prints and syncs, and task 1 ends on
// a breakpoint, which the pager only reports. As threads 5 to 7 it plays
// the cases of ipc_cases.h, asking the pager to stop one of them at a time.
// All judge what they can see themselves, with the verdict lines of
// verdict.h, printed straight to the UART: this program does without the
// C library.
#include "bad_calls.h"
#include "ipc_cases.h"
#include "verdict.h"

#include <q7/abi/fault.h>
#include <q7/arch/arm/bootdesc.h>
#include <q7/generic/physmem.h>
#include <q7lib/arch/message.h>
#include <q7lib/arch/syscalls.h>

extern "C" {
__attribute__((section("init.stack"))) char stack[4096];
void platform_init(void) {}
}

namespace {

void put(char c)
{
	while (*(volatile u32 *)(UART_ADDRESS + 0x18) & 0x20) // UARTFR: transmit FIFO full
		;
	*(volatile u32 *)UART_ADDRESS = (u8)c; // UARTDR
}

void put(const char *s)
{
	for (; *s; s++)
		put(*s);
}

void print(const char *s, u32 v = 0, bool with_value = false)
{
	put(s);
	if (with_value) {
		put(' ');
		put('0');
		put('x');
		for (int i = 28; i >= 0; i -= 4)
			put("0123456789abcdef"[(v >> i) & 0xf]);
	}
	put('\n');
	put('\r');
}

void put_decimal(u32 v)
{
	if (v >= 10)
		put_decimal(v / 10);
	put((char)('0' + v % 10));
}

// The verdict lines on the bare UART, a newline as the console's two bytes.
struct uart_out {
	static void text(const char *s)
	{
		for (; *s; s++) {
			put(*s);
			if (*s == '\n')
				put('\r');
		}
	}
	static void decimal(int n) { put_decimal((u32)n); }
};
using uart_verdicts = verdict_lines<uart_out>;

// Each thread's verdicts: "PASS <tag>: <claim><what> <v>" or "FAIL ...".
uart_verdicts pager_verdicts = {"bringup", 0};
uart_verdicts task_verdicts = {"bringup task", 0};

void verdict(uart_verdicts &v, bool ok, const char *what, u32 value, const char *claim = "")
{
	v.open(ok);
	put(claim);
	print(what, value, true);
}

page_bitmap pmap;
// Tags past the system's. A task's last message, its tid in mr[1]:
constexpr u32 TAG_DONE = 4;
// Stop the thread in mr[1], then send TAG_WAKE to the one in mr[2], if any:
constexpr u32 TAG_STOP_ME = 5;
constexpr u32 TAG_WAKE = 6;
constexpr u32 TAG_GO = 7; // between the ipc tasks
// Task 2 asks the pager to call task 1 and to take nothing but task 1's
// messages until task 1 answers with TAG_RELEASE; task 2's next fault
// waits meanwhile, queued behind a pager that is busy.
constexpr u32 TAG_HOLD = 8;
constexpr u32 TAG_RELEASE = 9;
// The five message registers a message of the tasks' exchange carries, so
// that the receiver can tell that all of them came, whichever way.
constexpr u32 PAYLOAD[5] = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u, 0x55555555u};

void write_payload()
{
	for (int i = 0; i < 5; i++)
		write_mr(PAYLOAD[i], i + 1);
}

bool payload_came()
{
	bool all = true;
	for (int i = 0; i < 5; i++)
		all = all && read_mr(i + 1) == PAYLOAD[i];
	return all;
}

void expect_refused(const char *what, int r)
{
	verdict(pager_verdicts, r < 0, what, (u32)r, "refused ");
}

// Thread 0 may do everything, but not with bad arguments: each call must get
// the result bad_calls.h gives it. Runs after the grant and once task 1
// runs, as bad_calls.h has it.
void bad_arguments()
{
	for (const bad_calls::call &c : bad_calls::calls) {
		int r = bad_calls::make(c, &pmap);
		verdict(pager_verdicts, r == c.result, c.what, (u32)r, "refused ");
	}
}

// The pager's own maps of a free frame into its window, along every way a
// map and an unmap of one page take through the kernel and past them: the
// first page of a megabyte with no coarse table yet, a read-only alias in
// the same megabyte, an unmap and the same again, an unmap where no table
// ever was, and a map and unmap of two pages. What is stored through one
// address must be read back through the other.
void window_maps()
{
	constexpr u32 frame = bad_calls::FREE_FRAME, pattern = 0x0dd5ca1eu;
	char *const va = (char *)(PAGER_WINDOW + frame), *const alias = va + PAGE_SIZE;
	// The window's last megabyte, whose frames this pager never touches.
	void *const untouched = (void *)(PAGER_WINDOW_END - 0x100000);
	int bad = 0;
	auto expect = [&bad](int r, int step) {
		if (r != 0 && bad == 0)
			bad = step;
	};
	expect(q7_map((void *)frame, va, 1, MAP_USR_RW, PAGER_TID), 1);
	*(volatile u32 *)va = pattern;
	expect(q7_map((void *)frame, alias, 1, MAP_USR_RO, PAGER_TID), 2);
	expect(*(volatile u32 *)alias == pattern ? 0 : -1, 3);
	expect(q7_unmap(va, 1, PAGER_TID), 4);
	expect(q7_unmap(va, 1, PAGER_TID), 5);
	expect(q7_unmap(untouched, 1, PAGER_TID), 6);
	expect(q7_unmap(alias, 1, PAGER_TID), 7);
	expect(q7_map((void *)frame, va, 2, MAP_USR_RW, PAGER_TID), 8);
	expect(*(volatile u32 *)va == pattern ? 0 : -1, 9);
	expect(q7_unmap(va, 2, PAGER_TID), 10);
	verdict(pager_verdicts, bad == 0, "window maps of one page and two, failing step", (u32)bad);
}

// Room for every image a boot can hold: one per thread.
char desc[sizeof(bootdesc) + 8 * sizeof(svc_image)];
u32 next_frame = 0x01000000;

void zero_frame(u32 pa)
{
	char *va = (char *)q7_map_helper((void *)pa, 1);
	for (u32 i = 0; i < PAGE_SIZE; i++)
		va[i] = 0;
	q7_unmap_helper(va, 1);
}

// The fault in the message registers: the image's own frame, or a fresh
// zeroed one, read-write.
void serve_fault(bootdesc *bd)
{
	u32 fsr = read_mr(2), far = read_mr(3), pte = read_mr(5);
	u32 addr = (fsr & FSR_PREFETCH ? read_mr(1) : far) & ~PAGE_MASK;
	print("bringup: fault at", addr, true);
	print("bringup:   pte", pte, true);
	u32 pa;
	svc_image &img = bd->images[read_mr(4)];
	if (addr >= TASK_IMAGE_BASE && addr < TASK_IMAGE_BASE + (img.phys_end - img.phys_start))
		pa = img.phys_start + (addr - TASK_IMAGE_BASE);
	else {
		pa = next_frame;
		next_frame += PAGE_SIZE;
		zero_frame(pa);
	}
	q7_map((void *)pa, (void *)addr, 1, MAP_USR_RW, read_mr(4));
}

int pager()
{
	print("bringup: kread page map", q7_kread(KDATA_PAGE_MAP, &pmap), true);
	print("bringup: first word", pmap.map[0], true);
	int size = 0;
	q7_kread(KDATA_BOOTDESC_SIZE, &size);
	print("bringup: bootdesc size", size, true);
	q7_kread(KDATA_BOOTDESC, desc);
	bootdesc *bd = (bootdesc *)desc;
	zero_frame(next_frame);
	q7_map((void *)next_frame, __Q7_ARM_Utcb(), 1, MAP_USR_RW, 0);
	next_frame += PAGE_SIZE;
	print("bringup: grant", q7_kmem_grant(bad_calls::GRANTED_PFN, bad_calls::GRANTED_PAGES), true);

	for (int i = 1; i < bd->total_images; i++) {
		if (i == 2) {
			bad_arguments();
			window_maps();
		}
		task_ids ids = {-1, -1};
		int r = q7_thread_control(THREAD_CREATE, &ids);
		r |= q7_exchange_registers(TASK_IMAGE_BASE, TASK_START_SP, PAGER_TID, ids.tid);
		r |= q7_thread_control(THREAD_RUN, &ids);
		verdict(pager_verdicts, r == 0 && ids.tid == i, "started task", ids.tid);
	}
	for (;;) {
		q7_ipc(TID_NONE, TID_ANY, 0);
		u32 tag = read_mr(0);
		if (tag == IPC_TAG_SYNC) {
			print("bringup: synced");
			continue;
		}
		if (tag == IPC_TAG_EXCEPTION) {
			// Not stopped: the kernel holds the thread all the same.
			print("bringup: exception, kind", read_mr(2), true);
			continue;
		}
		if (tag == TAG_STOP_ME) {
			task_ids ids = {(int)read_mr(1), (int)read_mr(1)};
			q7id_t wake = (q7id_t)read_mr(2);
			print("bringup: stopping thread", (u32)ids.tid, true);
			q7_thread_control(THREAD_STOP, &ids);
			if (wake != TID_NONE)
				q7_ipc(wake, TID_NONE, TAG_WAKE);
			continue;
		}
		if (tag == TAG_DONE) {
			// Task 2 is stopped for good once it says it is done: it must
			// never run again, and nothing can be sent to it.
			if (read_mr(1) == 2) {
				task_ids ids = {2, 2};
				int r = q7_thread_control(THREAD_STOP, &ids);
				verdict(pager_verdicts, r == 0, "stopped task 2", (u32)r);
				expect_refused("ipc: to a stopped thread", q7_ipc(2, TID_NONE, IPC_TAG_PING));
				pager_verdicts.done();
			}
			continue;
		}
		if (tag == TAG_HOLD) {
			// A call to task 1, which waits for it, and then task 1's
			// messages alone, its faults served, until it releases the
			// pager: every other thread's fault waits meanwhile.
			write_payload();
			int r = q7_ipc(1, 1, TAG_WAKE);
			while (r == 0 && read_mr(0) == IPC_TAG_PAGE_FAULT) {
				serve_fault(bd);
				r = q7_ipc(TID_NONE, 1, 0);
			}
			verdict(pager_verdicts, r == 0 && read_mr(0) == TAG_RELEASE,
				"task 1 released the pager", read_mr(0));
			continue;
		}
		serve_fault(bd);
	}
}

// A page of the task's zero-initialised data that nothing else touches.
alignas(PAGE_SIZE) volatile u32 untouched[PAGE_SIZE / 4];

// Task 1: tells task 2 to go and waits for the pager in one call, so that
// it is waiting before task 2 can ask the pager to call it; then releases
// the pager.
void wake_and_release()
{
	write_payload();
	int r = q7_ipc(2, PAGER_TID, TAG_GO);
	verdict(task_verdicts, r == 0 && read_mr(0) == TAG_WAKE && payload_came(),
		"the pager's call came with its five registers, tag", read_mr(0));
	q7_ipc(PAGER_TID, TID_NONE, TAG_RELEASE);
}

// Task 2: once task 1 waits, has the pager call it, and faults while the
// pager waits for task 1 alone: the fault is queued, not handed over, and
// served once the pager waits for anyone again.
void fault_while_held()
{
	int r = q7_ipc(TID_NONE, 1, 0);
	bool go = r == 0 && read_mr(0) == TAG_GO && payload_came();
	q7_ipc(PAGER_TID, TID_NONE, TAG_HOLD);
	u32 was = untouched[0];
	untouched[0] = 0x600dfa17u;
	verdict(task_verdicts, go && was == 0 && untouched[0] == 0x600dfa17u,
		"task 1's go came with its five registers, and a fault while the pager was held was served, "
		"word",
		untouched[0]);
}

void task()
{
	print("bringup task: running, tid", self_tid(), true);
	int r = q7_kread(KDATA_PAGE_MAP, &pmap);
	verdict(task_verdicts, r == E_PERM, "kread refused", (u32)r);
	q7_ipc(0, TID_NONE, IPC_TAG_SYNC);
	print("bringup task: synced");
	if (self_tid() == 1)
		wake_and_release();
	else
		fault_while_held();
	task_verdicts.done();
	write_mr(self_tid(), 1);
	q7_ipc(0, TID_NONE, TAG_DONE);
	// The pager stops task 2 for good on this message.
	if (self_tid() == 2) {
		print("FAIL bringup task: ran after it was stopped");
		return;
	}
	print("bringup task: ran after done");
	asm volatile("bkpt #0");
	print("FAIL bringup task: ran after its breakpoint");
}

// The ipc tasks, threads 5 to 7. The sender's send waits at the caller,
// which never takes it, and the caller's call at the taker, which takes it
// and never answers; then the taker is stopped: both must fail. The sender
// is stopped next, while the caller waits in an open receive that must go
// on. Between the stops the sender makes the calls that must fail at once.
uart_verdicts ipc_verdicts = {"bringup ipc", 0};
constexpr q7id_t SENDER = 5, CALLER = 6, TAKER = 7;

void ipc_verdict(const ipc_cases::ipc_case &c, int r, bool ok = true)
{
	verdict(ipc_verdicts, ok && r == c.result, c.what, (u32)r);
}

// Has the pager stop this thread, and then wake `wake`.
void stop_me(q7id_t wake)
{
	write_mr((u32)self_tid(), 1);
	write_mr((u32)wake, 2);
	q7_ipc(PAGER_TID, TID_NONE, TAG_STOP_ME);
	print("FAIL bringup ipc: ran after it was stopped");
}

void sender()
{
	using namespace ipc_cases;
	const ipc_case &queued = cases[QUEUED_ELSEWHERE];
	ipc_verdict(queued, make(queued, CALLER, TAKER, IPC_TAG_PING));
	// None of these sends a thing: the caller's next message is the
	// first it sends to anyone.
	constexpr name at_once[] = {FROM_STOPPED, ELSEWHERE_FROM_STOPPED, CALL_STOPPED, FROM_UNKNOWN};
	for (name n : at_once)
		ipc_verdict(cases[n], make(cases[n], CALLER, TAKER, IPC_TAG_PING));
	int r = q7_ipc(TID_NONE, CALLER, 0);
	verdict(ipc_verdicts, r == 0 && read_mr(0) == TAG_GO, "the caller's go", read_mr(0));
	ipc_verdicts.done();
	stop_me(CALLER);
}

void caller()
{
	using namespace ipc_cases;
	const ipc_case &call = cases[CALL_TAKEN];
	ipc_verdict(call, make(call, SENDER, TAKER, IPC_TAG_PING));
	// The sender takes the go and is stopped; what comes next must be the
	// pager's wake-up, not a send taken back or refused.
	const ipc_case &open = cases[OPEN_AFTER_SEND];
	int r = make(open, TAKER, SENDER, TAG_GO);
	ipc_verdict(open, r, read_mr(0) == TAG_WAKE);
	ipc_verdicts.done();
	q7_ipc(TID_NONE, TID_ANY, 0);
	print("FAIL bringup ipc: a message after the last");
}

void taker()
{
	q7_ipc(TID_NONE, CALLER, 0); // the caller's call, never answered
	// The sender's send must wait at the caller before the stop: every
	// other ready task has a turn before each of these yields ends.
	for (int i = 0; i < 3; i++)
		q7_thread_switch(0);
	stop_me(TID_NONE);
}

} // namespace

int main()
{
	switch (self_tid()) {
	case PAGER_TID: return pager();
	case SENDER: sender(); break;
	case CALLER: caller(); break;
	case TAKER: taker(); break;
	default: task();
	}
	return 0;
}
