// Character classes in the C locale, from one table of the 128 ASCII
// characters; a byte from 128 up, and EOF, is in no class.
#include <ctype.h>

namespace {

enum : unsigned char {
	UPPER = 1 << 0,
	LOWER = 1 << 1,
	DIGIT = 1 << 2,
	HEX = 1 << 3,	// a to f, A to F; the digits are HEX by DIGIT
	SPACE = 1 << 4, // space, \t, \n, \v, \f, \r
	BLANK = 1 << 5, // space, \t
	PUNCT = 1 << 6, // printing, neither a letter, a digit nor the space
	CNTRL = 1 << 7, // 0 to 31 and 127
};

constexpr unsigned char class_of(int c)
{
	unsigned char k = 0;
	if (c >= 'A' && c <= 'Z')
		k |= UPPER;
	if (c >= 'a' && c <= 'z')
		k |= LOWER;
	if (c >= '0' && c <= '9')
		k |= DIGIT;
	if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
		k |= HEX;
	if (c == ' ' || (c >= '\t' && c <= '\r'))
		k |= SPACE;
	if (c == ' ' || c == '\t')
		k |= BLANK;
	if (c < 32 || c == 127)
		k |= CNTRL;
	else if (c != ' ' && !(k & (UPPER | LOWER | DIGIT)))
		k |= PUNCT;
	return k;
}

struct class_table {
	unsigned char of[128];
	constexpr class_table() : of()
	{
		for (int c = 0; c < 128; c++)
			of[c] = class_of(c);
	}
};
constexpr class_table classes;

// The classes of c, an unsigned char's value or EOF.
inline unsigned int in(int c, unsigned int k)
{
	return (unsigned int)c < 128 ? classes.of[c] & k : 0;
}

} // namespace

extern "C" {
int isalnum(int c)
{
	return in(c, UPPER | LOWER | DIGIT);
}
int isalpha(int c)
{
	return in(c, UPPER | LOWER);
}
int isblank(int c)
{
	return in(c, BLANK);
}
int iscntrl(int c)
{
	return in(c, CNTRL);
}
int isdigit(int c)
{
	return in(c, DIGIT);
}
int isgraph(int c)
{
	return in(c, UPPER | LOWER | DIGIT | PUNCT);
}
int islower(int c)
{
	return in(c, LOWER);
}
int isprint(int c)
{
	return c == ' ' || in(c, UPPER | LOWER | DIGIT | PUNCT);
}
int ispunct(int c)
{
	return in(c, PUNCT);
}
int isspace(int c)
{
	return in(c, SPACE);
}
int isupper(int c)
{
	return in(c, UPPER);
}
int isxdigit(int c)
{
	return in(c, DIGIT | HEX);
}
int tolower(int c)
{
	return in(c, UPPER) ? c + ('a' - 'A') : c;
}
int toupper(int c)
{
	return in(c, LOWER) ? c - ('a' - 'A') : c;
}
}
