// bsearch: halves the sorted array until the key's element is found or no
// element is left; any of several equal elements may be the one returned.
#include <stdlib.h>

extern "C" void *bsearch(const void *key, const void *base, size_t nmemb, size_t size,
			 int (*compar)(const void *, const void *))
{
	const char *lo = (const char *)base;
	while (nmemb) {
		const char *mid = lo + (nmemb / 2) * size;
		const int c = compar(key, mid);
		if (c == 0)
			return (void *)mid;
		if (c > 0) {
			lo = mid + size;
			nmemb -= nmemb / 2 + 1;
		} else {
			nmemb /= 2;
		}
	}
	return nullptr;
}
