// strchr, strrchr: a byte in a string, the terminator included (searching
// for '\0' finds it).
#include <string.h>

extern "C" char *strchr(const char *s, int c)
{
	const char x = (char)c;
	for (;; s++) {
		if (*s == x)
			return (char *)s;
		if (*s == '\0')
			return nullptr;
	}
}

extern "C" char *strrchr(const char *s, int c)
{
	const char x = (char)c;
	const char *last = nullptr;
	do {
		if (*s == x)
			last = s;
	} while (*s++ != '\0');
	return (char *)last;
}
