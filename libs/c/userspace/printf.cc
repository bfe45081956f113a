// printf: formatted output to stdout.
#include <stdio.h>

extern "C" int printf(const char *format, ...)
{
	va_list ap;
	va_start(ap, format);
	int r = vfprintf(stdout, format, ap);
	va_end(ap);
	return r;
}
