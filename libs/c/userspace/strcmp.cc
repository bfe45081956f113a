// strcmp, strncmp: the sign of the difference of the first bytes that
// differ, each taken as an unsigned char.
#include <string.h>

extern "C" int strcmp(const char *a, const char *b)
{
	const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;
	while (*p && *p == *q)
		p++, q++;
	return *p - *q;
}

extern "C" int strncmp(const char *a, const char *b, size_t n)
{
	const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;
	for (; n; n--, p++, q++)
		if (*p != *q || *p == '\0')
			return *p - *q;
	return 0;
}
