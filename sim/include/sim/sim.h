// The host twin: a 32-bit host process that plays the kernel and the board
// for the system's real code. The pager's address space is this process's
// memory; physical memory is a memfd; every other space is a table of ARMv5
// small-page descriptors held as data.
#pragma once

#include <q7/abi/layout.h>
#include <q7/abi/ops.h>
#include <q7/arch/arm/types.h>
#include <q7/generic/physmem.h>

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace sim {

// As much RAM as the board's page map and the pager's window can describe.
// The fixed addresses (the utcb every thread gets, the pager's window, the
// kip page) are the board's, from q7/abi/layout.h.
constexpr u32 RAM_BYTES = PAGER_WINDOW_SIZE;

// A fresh board: zero RAM, nothing mapped, no tasks, no kernel data, an empty
// console, the kernel interface page bound into the system-call vector, and
// thread 0 (the pager) running. Maps the fixed addresses on first use and
// exits with a clear message if one is taken.
void reset();

// Host pointer to physical address p (valid for the whole RAM).
u8 *phys(u32 p);

// Kernel data the next q7_kread calls copy out.
void set_page_map(const page_bitmap &map);
void set_bootdesc(const void *bytes, int size);
void set_bootdesc_size(int size); // what KDATA_BOOTDESC_SIZE reports, if it must differ
void fail_kread(u32 request, int result);
// Where the kernel's own memory ends: frames below it are never mapped or
// granted. From reset on it is one frame, the kernel's vectors.
void set_kernel_end(u32 bytes);
// Make call number `nth` (0 = the next) of operation `op` (OP_THREAD_CONTROL,
// OP_EXCHANGE_REGISTERS, OP_MAP) and the `times` - 1 calls after it fail
// with `result`, doing nothing else.
void fail_call(q7_op op, int nth, int result, int times = 1);

// Every kernel operation asked of the twin, in order.
struct call {
	q7_op op;
	std::vector<u32> args;
	int result;
};
std::vector<call> &calls();
std::vector<call> calls_named(q7_op op);
// The operation's name in the table ("thread_control").
const char *op_name(q7_op op);

// The thread whose identity q7_getid reports and whose sends are recorded.
void run_as(int tid);

// Messages: queued for the running thread's next receive (the pager's,
// unless run_as names another), which takes the oldest its `from` accepts.
// A receive that finds none ends the test: the running thread cannot wait.
void post(int from, u32 tag, const u32 mr1_5[5]);
size_t pending();
struct sent_msg {
	int from, to;
	u32 mr[6];
};
std::vector<sent_msg> &sent();

// Task spaces. A descriptor is (frame | AP bits | 2), 0 when nothing is mapped.
u32 pte(int tid, u32 vaddr);
// Every descriptor of a task's space, by virtual page number: what a test
// compares whole against its own model of the space.
std::map<u32, u32> ptes(int tid);
enum ipc_phase { IPC_DONE, IPC_SENDING, IPC_RECEIVING };
struct thread_state {
	int tid = -1, spid = -1;
	u32 pc = 0, sp = 0;
	int pager = -1;
	bool started = false; // exchange_registers gave it a pc and sp
	bool running = false;
	bool stopped = false;
	bool held = false; // took an exception: runs no more, stopped or not
	// Its last scripted ipc (sim::ipc): whether it still waits, and once
	// ended its result and, after a receive, the registers it received.
	ipc_phase ipc = IPC_DONE;
	int ipc_result = 0;
	u32 received[6] = {};
};
const thread_state *thread(int tid);
int thread_count();

// A q7_ipc of `tid`, a thread the pager made, as the board's kernel runs it
// while the running thread goes on: refused or ended at once, or left
// waiting (thread_state::ipc) until a partner or a stop ends it. The
// running thread's sends end a receive that waits for them; its receives
// take a waiting send, and stops fail the ipcs that wait for the thread.
void ipc(int tid, int to, int from, u32 tag, const u32 mr1_5[5] = nullptr);

// The pager's one turn (handle_faults), run after a fault message is posted.
void set_pager_turn(void (*turn)());
// Called with the thread's id when THREAD_STOP is about to stop it, while
// its space still stands: what a test sees there is the pager's state
// before it gives anything back. Reset clears it.
void set_stop_hook(std::function<void(int)> hook);
// Whether the thread still has a space; THREAD_STOP takes it away.
bool has_space(int tid);

// Scripted task accesses. A missing permission raises the fault message the
// board would send and runs one pager turn; the access is retried, at most
// `tries` times. Each returns true when the access finally succeeded.
bool read(int tid, u32 vaddr, u8 *out, int tries = 4);
bool write(int tid, u32 vaddr, u8 value, int tries = 4);
bool fetch(int tid, u32 vaddr, u32 *out = nullptr, int tries = 4);
int faults_raised();
// An exception of `tid` as the board's kernel raises it for all but
// translation and permission faults: the exception message (exception_kdata,
// `fsr` 0 for an undefined instruction) to the pager, one pager turn, and
// the thread held, so that it makes no scripted access again.
void raise_exception(int tid, u32 kind, u32 pc, u32 address, u32 fsr);

// The console: every byte the UART sent since reset.
std::string console();
// The console from byte `from` on, and its length: a long run follows the
// console as it grows without copying all of it at every step.
std::string console_since(size_t from);
size_t console_size();
// Text as it leaves the UART: every newline goes out as 10, 13.
std::string wire(const std::string &text);
// Hold the UART's transmit-full flag set for the next n status reads.
void uart_hold_txff(int reads);

} // namespace sim

namespace sim {
// The UART model's registers, for the driver's tests.
u32 uart_reg(u32 offset);
void uart_set_reg(u32 offset, u32 value);
// Make the next UARTDR read return dr (bits 11..8: error flags), RXFE clear.
void uart_receive(u32 dr);
// Every register write since reset, in order (UARTDR included).
struct reg_write {
	u32 offset, value;
	bool operator==(const reg_write &) const = default;
};
const std::vector<reg_write> &uart_writes();
// How many times UARTFR was read since reset.
int uart_fr_reads();
} // namespace sim

// An operation as a test's failure report shows it: by its name.
inline void PrintTo(q7_op op, std::ostream *os)
{
	*os << sim::op_name(op);
}
