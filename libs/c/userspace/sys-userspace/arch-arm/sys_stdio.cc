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

// A terminal needs the carriage return after the line feed.
extern "C" int ser_out(int c)
{
	__fputc(c, nullptr);
	if (c == '\n')
		__fputc('\r', nullptr);
	return 0;
}
