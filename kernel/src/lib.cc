// The two memory primitives the compiler calls for record copies and
// clears. Kept from being turned back into calls to themselves.
#include <stddef.h>

extern "C" {

__attribute__((optimize("no-tree-loop-distribute-patterns")))
void *memcpy(void *dst, const void *src, size_t n)
{
	char *d = (char *)dst;
	const char *s = (const char *)src;
	while (n--)
		*d++ = *s++;
	return dst;
}

__attribute__((optimize("no-tree-loop-distribute-patterns")))
void *memset(void *dst, int c, size_t n)
{
	char *d = (char *)dst;
	while (n--)
		*d++ = (char)c;
	return dst;
}

} // extern "C"
