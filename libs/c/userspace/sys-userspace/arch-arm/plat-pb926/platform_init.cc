// Board set-up of every task: the console UART, before anything prints.
#include <arch/pl011_uart.h>

// Zero at load time; start-up runs no constructors.
struct pl011_uart uart = {};

// 8 data bits, no parity, one stop bit, FIFOs off, 38400 baud, all interrupt
// mask bits set, transmitter, receiver and UART enabled. UARTCR is not
// cleared first: the enables are added to whatever it holds, since another
// task may already be printing through the same UART.
extern "C" int pl011_initialise(struct pl011_uart *uart)
{
	uart->frame_errors = 0;
	uart->parity_errors = 0;
	uart->break_errors = 0;
	uart->overrun_errors = 0;

	pl011_set_word_width(8);
	pl011_disable_fifos();
	pl011_set_baudrate(PL011_DEFAULT_BAUD, PL011_CLOCK);
	pl011_set_stopbits(1);
	pl011_parity_disable();
	pl011_set_irq_mask(UARTIMSC_ALL);
	pl011_tx_enable();
	pl011_rx_enable();
	pl011_uart_enable();
	return 0;
}

extern "C" void platform_init(void)
{
	pl011_initialise(&uart);
}
