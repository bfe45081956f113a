// Polled output on UART0 (PL011): wait while the transmit FIFO is full,
// then write the data register.
#include <kernel/console.h>
#include <kernel/mm.h>
#include <stdarg.h>

namespace {

constexpr u32 UART0_PHYS = 0x101f1000u;
constexpr u32 UART_DR = 0x00;
constexpr u32 UART_FR = 0x18;
constexpr u32 FR_TXFF = 1u << 5;

u32 uart_base = UART0_PHYS; // until the MMU is on

void put(char c)
{
	volatile u32 *fr = (volatile u32 *)(uart_base + UART_FR);
	while (*fr & FR_TXFF)
		;
	*(volatile u32 *)(uart_base + UART_DR) = (u8)c;
}

void put_char(char c)
{
	put(c);
	if (c == '\n')
		put('\r');
}

// Digits come out lowest first, so they are buffered and sent in reverse: 0x1f is stored as 'f',
// '1'. Twelve bytes are enough for the ten decimal digits of a 32-bit value.
void put_number(u32 v, u32 base, bool is_signed)
{
	char buf[12];
	int n = 0;
	if (is_signed && (s32)v < 0) {
		put_char('-');
		// Unsigned negation also holds for the lowest value: 0x80000000 stays as it is and prints
		// as -2147483648.
		v = -v;
	}
	// The body runs once even for zero, which prints "0".
	do {
		buf[n++] = "0123456789abcdef"[v % base];
		v /= base;
	} while (v);
	while (n)
		put_char(buf[--n]);
}

} // namespace

void console_use_device_window()
{
	// Valid only once space_activate has turned the MMU on.
	uart_base = DEVICE_VA(UART0_PHYS);
}

void kprintf(const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	for (; *fmt; fmt++) {
		if (*fmt != '%') {
			put_char(*fmt);
			continue;
		}
		switch (*++fmt) {
		case 'd': put_number(va_arg(ap, u32), 10, true); break;
		case 'x': put_number(va_arg(ap, u32), 16, false); break;
		case 'c': put_char((char)va_arg(ap, int)); break;
		case 's':
			for (const char *s = va_arg(ap, const char *); *s; s++)
				put_char(*s);
			break;
		// Steps back so that the loop's increment lands on the terminator, not past it.
		case '\0': fmt--; break;
		// No argument is consumed here; "%%" prints one '%'.
		default: put_char(*fmt); break;
		}
	}
	va_end(ap);
}

void panic(const char *why, const regs *r, u32 fsr, u32 far)
{
	kprintf("KERNEL PANIC: %s:", why);
	for (int i = 0; i < 13; i++)
		kprintf(" r%d=%x", i, r->r[i]);
	kprintf(" sp=%x lr=%x pc=%x cpsr=%x fsr=%x far=%x\n", r->sp, r->lr, r->pc, r->cpsr, fsr, far);
	machine_stop(1);
}
