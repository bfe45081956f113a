// fprintf and vprintf: the stream forms beside printf and vfprintf.
#include <stdio.h>

extern "C" {

int fprintf(FILE *__restrict stream, const char *__restrict format, ...)
{
	va_list ap;
	va_start(ap, format);
	const int r = vfprintf(stream, format, ap);
	va_end(ap);
	return r;
}

int vprintf(const char *__restrict format, va_list arg)
{
	return vfprintf(stdout, format, arg);
}
}
