// The standard streams and the console write path: stdout and stderr both go,
// unbuffered, to the serial port.
#include <arch/pl011_uart.h>
#include <stdio.h>

namespace {

// Unbuffered (mode 2), no buffer, nothing pushed back, at position 0.
constexpr FILE standard_stream(size_t (*write_fn)(void *, long, size_t, void *))
{
	return {nullptr, nullptr, write_fn, nullptr, nullptr, 2, nullptr, 0, 0, 0, 0, {}};
}

} // namespace

FILE __stdin = standard_stream(nullptr);
FILE __stdout = standard_stream(q7kdb_write);
FILE __stderr = standard_stream(q7kdb_write);

FILE *stdin = &__stdin;
FILE *stdout = &__stdout;
FILE *stderr = &__stderr;

// Cannot fail: the serial port waits for room instead. The bytes go to the
// UART here rather than through ser_out, a call per byte less; the loop is
// about 9 instructions per byte (load, poll, store, the line-feed test).
extern "C" size_t q7kdb_write(void *data, long position, size_t count, void *handle)
{
	const unsigned char *p = (const unsigned char *)data;
	for (const unsigned char *end = p + count; p != end; p++) {
		const char c = (char)*p;
		pl011_put_waiting(c);
		if (c == '\n')
			pl011_put_waiting('\r');
	}
	return count;
}

// The console's half of printf's one pass over a format: the text at s goes
// to the UART as it is scanned, up to its first '%' or terminator, where it
// stops and which it returns. The bytes are q7kdb_write's for the same run.
#ifdef __arm__
// Bytes go singly until s is word aligned (10 instructions a byte, 6 more
// for a line feed's carriage return). Then a word at a time: one test for a
// '%', a null or a line feed in any of its bytes (8 instructions, the test
// of the formatter's text copy with the line feed added), and a word
// without one goes out a byte per poll, the data register taking the low 8
// bits of each shift of the word (5 instructions a byte, 7.5 a byte with
// the test and the loop). A word with a hit, true or false (most bytes from
// 0x80 up), goes again byte by byte. Aligned loads of s never leave the page
// of its terminator.
extern "C" const char *q7kdb_write_text(const char *s)
{
	u32 c, t, a;
	asm volatile("	tst	%[s], #3\n"
		     "	beq	4f\n"
		     "1:	ldrb	%[c], [%[s]], #1\n"
		     "	cmp	%[c], #37\n"
		     "	cmpne	%[c], #0\n"
		     "	beq	9f\n"
		     "2:	ldr	%[t], [%[u], %[fr]]\n"
		     "	tst	%[t], %[txff]\n"
		     "	bne	2b\n"
		     "	str	%[c], [%[u]]\n"
		     "	cmp	%[c], #10\n"
		     "	beq	5f\n"
		     "3:	tst	%[s], #3\n"
		     "	bne	1b\n"
		     "4:	ldr	%[c], [%[s]], #4\n"
		     "	eor	%[t], %[c], %[pct]\n"
		     "	sub	%[a], %[c], %[ones]\n"
		     "	sub	%[t], %[t], %[ones]\n"
		     "	orr	%[a], %[a], %[t]\n"
		     "	eor	%[t], %[c], %[nl]\n"
		     "	sub	%[t], %[t], %[ones]\n"
		     "	orr	%[a], %[a], %[t]\n"
		     "	tst	%[a], %[ones], lsl #7\n"
		     "	subne	%[s], %[s], #4\n"
		     "	bne	1b\n"
		     "	.rept	4\n"
		     "6:	ldr	%[t], [%[u], %[fr]]\n"
		     "	tst	%[t], %[txff]\n"
		     "	bne	6b\n"
		     "	str	%[c], [%[u]]\n"
		     "	mov	%[c], %[c], lsr #8\n"
		     "	.endr\n"
		     "	b	4b\n"
		     "5:	ldr	%[t], [%[u], %[fr]]\n"
		     "	tst	%[t], %[txff]\n"
		     "	bne	5b\n"
		     "	mov	%[t], #13\n"
		     "	str	%[t], [%[u]]\n"
		     "	b	3b\n"
		     "9:	sub	%[s], %[s], #1\n"
		     : [s] "+r"(s), [c] "=&r"(c), [t] "=&r"(t), [a] "=&r"(a)
		     : [u] "r"(PL011_BASE), [fr] "I"(UARTFR), [txff] "I"(UARTFR_TXFF),
		       [ones] "r"(0x01010101u), [pct] "r"(0x25252525u), [nl] "r"(0x0a0a0a0au)
		     : "cc", "memory");
	return s;
}
#else
extern "C" const char *q7kdb_write_text(const char *s)
{
	for (char c = *s; c != '\0' && c != '%'; c = *++s) {
		pl011_put_waiting(c);
		if (c == '\n')
			pl011_put_waiting('\r');
	}
	return s;
}
#endif

// A terminal needs the carriage return after the line feed.
extern "C" int ser_out(int c)
{
	__fputc(c, nullptr);
	if (c == '\n')
		__fputc('\r', nullptr);
	return 0;
}
