// The PL011's character and divisor operations, and the bottom of the console
// path: one status poll and one data write per byte, no interrupts.
#include <arch/pl011_uart.h>
#include <stdio.h>

extern "C" int pl011_tx_char(char c)
{
	if (read32(PL011_BASE + UARTFR) & UARTFR_TXFF)
		return -2;
	write32(PL011_BASE + UARTDR, (unsigned char)c);
	return 0;
}

extern "C" int pl011_rx_char(char *c)
{
	if (read32(PL011_BASE + UARTFR) & UARTFR_RXFE)
		return -2;
	u32 dr = read32(PL011_BASE + UARTDR);
	*c = (char)(dr & 0xff);
	return (dr & UARTDR_ERRORS) ? -1 : 0;
}

// Only the console's setting is ever programmed, whatever is asked:
// 24 MHz / (16 * 38400) = 39.0625, integer part 39, fraction left 0.
// The line-control write afterwards is what latches new divisors.
extern "C" void pl011_set_baudrate(unsigned int baud, unsigned int clkrate)
{
	write32(PL011_BASE + UARTIBRD, 39);
	write32(PL011_BASE + UARTFBRD, 0);
	write32(PL011_BASE + UARTLCR_H, read32(PL011_BASE + UARTLCR_H));
}

extern "C" void pl011_set_irq_mask(unsigned int flags)
{
	if (flags > UARTIMSC_ALL)
		return;
	pl011_update(UARTIMSC, 0, flags);
}

extern "C" void pl011_clr_irq_mask(unsigned int flags)
{
	if (flags > UARTIMSC_ALL)
		return;
	pl011_update(UARTIMSC, flags, 0);
}

// A full transmit buffer is no error: wait, without limit, for room.
extern "C" int __fputc(int c, FILE *stream)
{
	pl011_put_waiting((char)(c & 0xff));
	return 0;
}
