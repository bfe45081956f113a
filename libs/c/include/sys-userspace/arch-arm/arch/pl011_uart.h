// ARM PrimeCell PL011 UART on the PB926 baseboard: register map, the driver
// object and the line-control helpers. Registers and bits carry the names of
// the PL011 technical reference manual (section 3.3); every access is a 32-bit
// read32/write32 at PL011_BASE plus the offset.
#pragma once

#include <arch/io.h>
#include <q7/abi/layout.h>
#include <stddef.h>

// The kernel maps UART0's registers here in every task before it starts.
constexpr unsigned long PL011_BASE = UART_ADDRESS;

// Register offsets.
constexpr unsigned long UARTDR = 0x00;	  // data; bits 11..8 receive error flags
constexpr unsigned long UARTRSR = 0x04;	  // receive status / error clear
constexpr unsigned long UARTFR = 0x18;	  // flags
constexpr unsigned long UARTILPR = 0x20;  // IrDA low-power counter
constexpr unsigned long UARTIBRD = 0x24;  // integer baud-rate divisor
constexpr unsigned long UARTFBRD = 0x28;  // fractional baud-rate divisor
constexpr unsigned long UARTLCR_H = 0x2C; // line control; a write latches the divisors
constexpr unsigned long UARTCR = 0x30;	  // control
constexpr unsigned long UARTIFLS = 0x34;  // interrupt FIFO level select
constexpr unsigned long UARTIMSC = 0x38;  // interrupt mask set/clear
constexpr unsigned long UARTRIS = 0x3C;	  // raw interrupt status
constexpr unsigned long UARTMIS = 0x40;	  // masked interrupt status
constexpr unsigned long UARTICR = 0x44;	  // interrupt clear

// UARTFR bits.
constexpr u32 UARTFR_RXFE = 1u << 4; // receive buffer empty
constexpr u32 UARTFR_TXFF = 1u << 5; // transmit buffer full

// UARTDR receive error flags: framing, parity, break, overrun.
constexpr u32 UARTDR_FE = 1u << 8;
constexpr u32 UARTDR_PE = 1u << 9;
constexpr u32 UARTDR_BE = 1u << 10;
constexpr u32 UARTDR_OE = 1u << 11;
constexpr u32 UARTDR_ERRORS = UARTDR_FE | UARTDR_PE | UARTDR_BE | UARTDR_OE;

// UARTLCR_H bits.
constexpr u32 UARTLCR_H_PEN = 1u << 1;	// parity enable
constexpr u32 UARTLCR_H_STP2 = 1u << 3; // two stop bits
constexpr u32 UARTLCR_H_FEN = 1u << 4;	// FIFOs enable
constexpr int UARTLCR_H_WLEN_SHIFT = 5; // word length minus 5, two bits
constexpr u32 UARTLCR_H_WLEN = 3u << UARTLCR_H_WLEN_SHIFT;

// UARTCR bits.
constexpr u32 UARTCR_UARTEN = 1u << 0;
constexpr u32 UARTCR_TXE = 1u << 8;
constexpr u32 UARTCR_RXE = 1u << 9;

// UARTIMSC: the ten interrupt mask bits.
constexpr u32 UARTIMSC_ALL = 0x3ff;

// The UART reference clock on the PB926.
constexpr unsigned int PL011_CLOCK = 24000000;
constexpr unsigned int PL011_DEFAULT_BAUD = 38400;

struct pl011_uart;

// The driver's operation table: its declared shape; nothing fills or calls it.
struct pl011_uart_ops {
	int (*initialise)(struct pl011_uart *uart);
	int (*tx_char)(char c);
	int (*rx_char)(char *c);
	void (*set_baudrate)(unsigned int baud, unsigned int clkrate);
	void (*set_irq_mask)(unsigned int flags);
	void (*clr_irq_mask)(unsigned int flags);
	void (*irq_handler)(struct pl011_uart *uart);
	void (*tx_irq_handler)(struct pl011_uart *uart, unsigned int flags);
	void (*rx_irq_handler)(struct pl011_uart *uart, unsigned int flags);
	void (*error_irq_handler)(struct pl011_uart *uart, unsigned int flags);
};
static_assert(sizeof(pl011_uart_ops) == 40);

struct pl011_uart {
	const unsigned int base;	// 0x00: left 0; the operations use PL011_BASE
	struct pl011_uart_ops ops;	// 0x04
	unsigned int frame_errors;	// 0x2c
	unsigned int parity_errors;	// 0x30
	unsigned int break_errors;	// 0x34
	unsigned int overrun_errors;	// 0x38
	unsigned int rx_timeout_errors; // 0x3c
};
static_assert(offsetof(pl011_uart, ops) == 0x04);
static_assert(offsetof(pl011_uart, frame_errors) == 0x2c);
static_assert(offsetof(pl011_uart, rx_timeout_errors) == 0x3c);
static_assert(sizeof(pl011_uart) == 0x40);

extern "C" {
extern struct pl011_uart uart;

void platform_init(void);
int pl011_initialise(struct pl011_uart *uart);
// 0 when sent, -2 when the transmit buffer is full (nothing written).
int pl011_tx_char(char c);
// 0 received, -1 received with an error flag, -2 nothing received.
int pl011_rx_char(char *c);
void pl011_set_baudrate(unsigned int baud, unsigned int clkrate);
// Masks above UARTIMSC_ALL are ignored.
void pl011_set_irq_mask(unsigned int flags);
void pl011_clr_irq_mask(unsigned int flags);
}

static inline void pl011_update(unsigned long reg, u32 clear, u32 set)
{
	write32(PL011_BASE + reg, (read32(PL011_BASE + reg) & ~clear) | set);
}

// Sizes outside 5..8 select 8 bits. WLEN is cleared in a write of its own
// before the new length is set.
static inline void pl011_set_word_width(int size)
{
	if (size < 5 || size > 8)
		size = 8;
	pl011_update(UARTLCR_H, UARTLCR_H_WLEN, 0);
	pl011_update(UARTLCR_H, 0, (u32)(size - 5) << UARTLCR_H_WLEN_SHIFT);
}

// Character mode: one holding register each way.
static inline void pl011_disable_fifos(void)
{
	pl011_update(UARTLCR_H, UARTLCR_H_FEN, 0);
}

// 2 selects two stop bits; anything else one.
static inline void pl011_set_stopbits(int stopbits)
{
	if (stopbits == 2)
		pl011_update(UARTLCR_H, 0, UARTLCR_H_STP2);
	else
		pl011_update(UARTLCR_H, UARTLCR_H_STP2, 0);
}

static inline void pl011_parity_disable(void)
{
	pl011_update(UARTLCR_H, UARTLCR_H_PEN, 0);
}

static inline void pl011_tx_enable(void)
{
	pl011_update(UARTCR, 0, UARTCR_TXE);
}

static inline void pl011_rx_enable(void)
{
	pl011_update(UARTCR, 0, UARTCR_RXE);
}

static inline void pl011_uart_enable(void)
{
	pl011_update(UARTCR, 0, UARTCR_UARTEN);
}

// Waits, without limit, for room in the transmitter and sends c: the
// console's byte step, one status poll and one data write.
static inline void pl011_put_waiting(char c)
{
	while (read32(PL011_BASE + UARTFR) & UARTFR_TXFF)
		;
	write32(PL011_BASE + UARTDR, (unsigned char)c);
}
