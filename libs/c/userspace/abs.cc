// Absolute values and quotients with remainders. C's division truncates
// toward zero, so the remainder has the dividend's sign, as the board's
// division helpers give it.
#include <inttypes.h>
#include <stdlib.h>

namespace {

template <class T>
T magnitude(T j)
{
	return j < 0 ? -j : j;
}

template <class R, class T>
R divide(T numer, T denom)
{
	R r;
	r.quot = numer / denom;
	r.rem = numer % denom;
	return r;
}

} // namespace

extern "C" {
int abs(int j)
{
	return magnitude(j);
}
long labs(long j)
{
	return magnitude(j);
}
long long llabs(long long j)
{
	return magnitude(j);
}
intmax_t imaxabs(intmax_t j)
{
	return magnitude(j);
}
div_t div(int numer, int denom)
{
	return divide<div_t>(numer, denom);
}
ldiv_t ldiv(long numer, long denom)
{
	return divide<ldiv_t>(numer, denom);
}
lldiv_t lldiv(long long numer, long long denom)
{
	return divide<lldiv_t>(numer, denom);
}
imaxdiv_t imaxdiv(intmax_t numer, intmax_t denom)
{
	return divide<imaxdiv_t>(numer, denom);
}
}
