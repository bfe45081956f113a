// memcmp, memchr: comparisons and searches of n bytes, no terminator.
#include <string.h>

extern "C" int memcmp(const void *a, const void *b, size_t n)
{
	const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;
	for (; n; n--, p++, q++)
		if (*p != *q)
			return *p - *q;
	return 0;
}

extern "C" void *memchr(const void *s, int c, size_t n)
{
	const unsigned char *p = (const unsigned char *)s;
	const unsigned char x = (unsigned char)c;
	for (; n; n--, p++)
		if (*p == x)
			return (void *)p;
	return nullptr;
}
