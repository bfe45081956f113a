// sprintf and snprintf, with their va_list forms: the engine in memory
// mode. C's size counts the terminator, the engine's limit does not; a size
// of 0 stores nothing, so the engine gets no buffer, and only counts.
#include <stdio.h>

extern "C" {

int vsnprintf(char *__restrict s, size_t n, const char *__restrict format, va_list arg)
{
	return format_string(n ? s : nullptr, nullptr, false, n - 1, format, arg);
}

int snprintf(char *__restrict s, size_t n, const char *__restrict format, ...)
{
	va_list ap;
	va_start(ap, format);
	const int r = format_string(n ? s : nullptr, nullptr, false, n - 1, format, ap);
	va_end(ap);
	return r;
}

int vsprintf(char *__restrict s, const char *__restrict format, va_list arg)
{
	return format_string(s, nullptr, false, (size_t)-1, format, arg);
}

int sprintf(char *__restrict s, const char *__restrict format, ...)
{
	va_list ap;
	va_start(ap, format);
	const int r = format_string(s, nullptr, false, (size_t)-1, format, ap);
	va_end(ap);
	return r;
}
}
