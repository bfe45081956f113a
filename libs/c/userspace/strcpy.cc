// strcpy, strncpy, strcat, strncat: copies into a string's storage.
#include <string.h>

extern "C" char *strcpy(char *d, const char *s)
{
	char *p = d;
	while ((*p++ = *s++) != '\0')
		;
	return d;
}

// At most n bytes: the string and then nulls up to n. No terminator when s
// is n bytes or longer.
extern "C" char *strncpy(char *d, const char *s, size_t n)
{
	size_t i = 0;
	for (; i < n && s[i] != '\0'; i++)
		d[i] = s[i];
	for (; i < n; i++)
		d[i] = '\0';
	return d;
}

extern "C" char *strcat(char *d, const char *s)
{
	strcpy(d + strlen(d), s);
	return d;
}

// At most n bytes of s, then always a terminator.
extern "C" char *strncat(char *d, const char *s, size_t n)
{
	char *p = d + strlen(d);
	for (; n && *s != '\0'; n--)
		*p++ = *s++;
	*p = '\0';
	return d;
}
