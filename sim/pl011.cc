// The twin's board devices behind read32/write32: a PL011 UART0 model at the
// user address the tasks use. It records every byte sent and every register
// write in order, counts status reads, and can hold the transmit-full flag set
// for a number of status reads.
#include <sim/sim.h>

#include <arch/io.h>
#include <q7/lib/bug.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned long UART = UART_ADDRESS;
constexpr u32 UARTDR = 0x00, UARTFR = 0x18;
constexpr u32 TXFF = 1u << 5, RXFE = 1u << 4;

struct pl011_model {
	u32 reg[0x1000 / 4];
	std::string tx;
	int hold_txff;
	u32 rx; // next received UARTDR value; 0 with rx_valid false: RXFE set
	bool rx_valid;
	std::vector<sim::reg_write> writes;
	int fr_reads;
} U;

} // namespace

namespace sim {

void uart_reset()
{
	U.tx.clear();
	memset(U.reg, 0, sizeof U.reg);
	U.hold_txff = 0;
	U.rx_valid = false;
	U.writes.clear();
	U.fr_reads = 0;
}

std::string console()
{
	return U.tx;
}
std::string console_since(size_t from)
{
	return from < U.tx.size() ? U.tx.substr(from) : "";
}
size_t console_size()
{
	return U.tx.size();
}

std::string wire(const std::string &text)
{
	std::string out;
	for (char c : text) {
		out += c;
		if (c == '\n')
			out += '\r';
	}
	return out;
}
void uart_hold_txff(int reads)
{
	U.hold_txff = reads;
}

u32 uart_reg(u32 offset)
{
	return U.reg[offset / 4];
}
void uart_set_reg(u32 offset, u32 v)
{
	U.reg[offset / 4] = v;
}
const std::vector<reg_write> &uart_writes()
{
	return U.writes;
}
int uart_fr_reads()
{
	return U.fr_reads;
}

void uart_receive(u32 dr)
{
	U.rx = dr;
	U.rx_valid = true;
}

} // namespace sim

extern "C" u32 sim_read32(unsigned long addr)
{
	if (addr < UART || addr >= UART + 0x1000 || (addr & 3)) {
		fprintf(stderr, "twin: read32 of 0x%08lx, where no device is\n", addr);
		abort();
	}
	u32 off = addr - UART;
	if (off == UARTFR) {
		U.fr_reads++;
		u32 fr = U.rx_valid ? 0 : RXFE;
		if (U.hold_txff > 0) {
			U.hold_txff--;
			fr |= TXFF;
		}
		return fr;
	}
	if (off == UARTDR) {
		u32 v = U.rx;
		U.rx_valid = false;
		return v;
	}
	return U.reg[off / 4];
}

extern "C" void sim_write32(unsigned long addr, u32 val)
{
	if (addr < UART || addr >= UART + 0x1000 || (addr & 3)) {
		fprintf(stderr, "twin: write32 of 0x%08lx, where no device is\n", addr);
		abort();
	}
	u32 off = addr - UART;
	U.writes.push_back({off, val});
	if (off == UARTDR) {
		U.tx.push_back((char)(val & 0xff));
		return;
	}
	U.reg[off / 4] = val;
}

// A BUG report or a task's trap in the twin: the console so far goes to
// stderr, where death tests look for it, and the process ends.
extern "C" [[noreturn]] void __bug_halt(void)
{
	fwrite(U.tx.data(), 1, U.tx.size(), stderr);
	fflush(stderr);
	abort();
}

extern "C" [[noreturn]] void __trap_task(void)
{
	__bug_halt();
}
