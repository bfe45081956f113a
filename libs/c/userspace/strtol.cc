// Text to integers: strtol and its siblings, and the ato* shorthands. One
// conversion serves all of them, in the width of the result.
#include <ctype.h>
#include <errno.h>
#include <inttypes.h>
#include <stdlib.h>

namespace {

// The value of c as a digit of bases up to 36, or 36 for none.
inline unsigned int digit(char c)
{
	const unsigned int d = (unsigned int)(unsigned char)c - '0';
	if (d < 10)
		return d;
	const unsigned int letter = ((unsigned int)(unsigned char)c | 0x20) - 'a';
	return letter < 26 ? letter + 10 : 36;
}

// Converts the number at nptr as C's strto* do: white space, a sign, in
// base 0 a prefix that picks 8, 10 or 16 (in base 16 an optional "0x"),
// then the longest run of digits. U is the result's unsigned type; max is
// the largest magnitude without a '-' and neg_max the largest after one (a
// signed type's maximum and one more; all ones for an unsigned type, whose
// result is then negated in U). Out of range, the result is that magnitude
// itself (in a signed type, after a '-', its minimum) and errno is ERANGE.
// No digits: 0, and *endptr is nptr.
template <class U>
U convert(const char *nptr, char **endptr, int base, U max, U neg_max)
{
	const char *s = nptr;
	while (isspace((unsigned char)*s))
		s++;
	const bool neg = *s == '-';
	if (*s == '-' || *s == '+')
		s++;
	if (base < 0 || base == 1 || base > 36) {
		errno = EINVAL;
		if (endptr)
			*endptr = (char *)nptr;
		return 0;
	}
	// "0x" is a prefix only with a hex digit after it; otherwise the
	// number is the "0" alone.
	if ((base == 0 || base == 16) && s[0] == '0' && (s[1] | 0x20) == 'x' && digit(s[2]) < 16) {
		s += 2;
		base = 16;
	} else if (base == 0) {
		base = s[0] == '0' ? 8 : 10;
	}
	const U most = neg ? neg_max : max;
	// One division for the call: past cutoff, or at it with a digit above
	// cutlim, the next step would pass most.
	const U b = (U)base, cutoff = most / b;
	const unsigned int cutlim = (unsigned int)(most % b);
	const char *const digits = s;
	U v = 0;
	bool over = false;
	for (unsigned int d; (d = digit(*s)) < (unsigned int)base; s++) {
		if (v > cutoff || (v == cutoff && d > cutlim))
			over = true;
		else
			v = v * b + d;
	}
	if (endptr)
		*endptr = (char *)(s == digits ? nptr : s);
	if (over) {
		errno = ERANGE;
		return most;
	}
	return neg ? (U)(0 - v) : v;
}

template <class S, class U>
S to_signed(const char *nptr, char **endptr, int base, S smax)
{
	return (S)convert<U>(nptr, endptr, base, (U)smax, (U)smax + 1);
}

template <class U>
U to_unsigned(const char *nptr, char **endptr, int base)
{
	return convert<U>(nptr, endptr, base, (U)-1, (U)-1);
}

} // namespace

extern "C" {

long strtol(const char *__restrict nptr, char **__restrict endptr, int base)
{
	return to_signed<long, unsigned long>(nptr, endptr, base, __LONG_MAX__);
}

long long strtoll(const char *__restrict nptr, char **__restrict endptr, int base)
{
	return to_signed<long long, unsigned long long>(nptr, endptr, base, __LONG_LONG_MAX__);
}

intmax_t strtoimax(const char *__restrict nptr, char **__restrict endptr, int base)
{
	return to_signed<intmax_t, uintmax_t>(nptr, endptr, base, __INTMAX_MAX__);
}

unsigned long strtoul(const char *__restrict nptr, char **__restrict endptr, int base)
{
	return to_unsigned<unsigned long>(nptr, endptr, base);
}

unsigned long long strtoull(const char *__restrict nptr, char **__restrict endptr, int base)
{
	return to_unsigned<unsigned long long>(nptr, endptr, base);
}

uintmax_t strtoumax(const char *__restrict nptr, char **__restrict endptr, int base)
{
	return to_unsigned<uintmax_t>(nptr, endptr, base);
}

// A value out of int's range is undefined for atoi; this one gives what
// the cast of strtol's long makes of it.
int atoi(const char *nptr)
{
	return (int)strtol(nptr, nullptr, 10);
}
long atol(const char *nptr)
{
	return strtol(nptr, nullptr, 10);
}
long long atoll(const char *nptr)
{
	return strtoll(nptr, nullptr, 10);
}
}
