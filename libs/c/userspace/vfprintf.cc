// vfprintf: the engine in stream mode, without a limit.
#include <stdio.h>

extern "C" int vfprintf(FILE *stream, const char *format, va_list arg)
{
	return format_string(nullptr, stream, true, (size_t)-1, format, arg);
}
