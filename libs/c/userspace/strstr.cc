// strstr, strspn, strcspn, strpbrk: searches of a string for a string or a
// set of bytes.
#include <stdint.h>
#include <string.h>

namespace {

// The bytes of a null-terminated set, one bit each, so that each byte of
// the searched string costs one test however large the set.
struct byte_set {
	uint32_t bits[256 / 32] = {};

	explicit byte_set(const char *set)
	{
		for (const unsigned char *p = (const unsigned char *)set; *p; p++)
			bits[*p / 32] |= 1u << (*p % 32);
	}
	bool has(unsigned char c) const { return bits[c / 32] >> (c % 32) & 1; }
};

// Length of the run at the start of s whose bytes are in the set (or, with
// `in` false, are not), the terminator never counted.
size_t span(const char *s, const char *set, bool in)
{
	const byte_set bytes(set);
	const unsigned char *p = (const unsigned char *)s;
	while (*p && bytes.has(*p) == in)
		p++;
	return (size_t)(p - (const unsigned char *)s);
}

} // namespace

extern "C" size_t strspn(const char *s, const char *accept)
{
	return span(s, accept, true);
}

extern "C" size_t strcspn(const char *s, const char *reject)
{
	return span(s, reject, false);
}

extern "C" char *strpbrk(const char *s, const char *accept)
{
	s += span(s, accept, false);
	return *s ? (char *)s : nullptr;
}

// The first place where all of `needle` appears in `haystack`; an empty
// needle is found at the start. Each candidate is compared in turn, which
// costs at most the product of the two lengths: the needles programs look
// for are short.
extern "C" char *strstr(const char *haystack, const char *needle)
{
	if (*needle == '\0')
		return (char *)haystack;
	for (; (haystack = strchr(haystack, *needle)) != nullptr; haystack++) {
		size_t i = 1;
		while (needle[i] != '\0' && haystack[i] == needle[i])
			i++;
		if (needle[i] == '\0')
			return (char *)haystack;
	}
	return nullptr;
}
