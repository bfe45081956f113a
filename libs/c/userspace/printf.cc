// printf: formatted output to stdout, straight to the engine in stream mode.
#include <stdio.h>

extern "C" int printf(const char *format, ...)
{
	va_list ap;
	va_start(ap, format);
	int r = format_string(nullptr, stdout, true, (size_t)-1, format, ap);
	va_end(ap);
	return r;
}
