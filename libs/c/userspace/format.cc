// The formatting engine behind printf: a printf-style format string turned
// into characters one at a time, either to a stream through fputc or into a
// memory buffer with a limit. Integers, characters, strings, pointers and the
// count store; no floating point. All state lives in the call frame.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace {

constexpr size_t NO_LIMIT = (size_t)-1;

const char xdigits[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
			  '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
const char Xdigits[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
			  '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

// Two prefix characters packed for output lowest byte first: "0x", "0X".
constexpr unsigned int prefix2(char a, char b)
{
	return (unsigned char)a | (unsigned int)(unsigned char)b << 8;
}

// The one output step. At the limit the buffer gets its terminator and stores
// nothing more; every character is counted whether stored or not. A limit of
// 0 leaves the buffer untouched: the caller starts with `over` set. Stream
// mode has no buffer, so it ignores the limit.
inline void emit(char c, char *&output, FILE *stream, bool stream_or_memory, size_t &r,
		 size_t n, bool &over)
{
	if (stream_or_memory) {
		fputc(c, stream);
	} else if (!over) {
		if (n != NO_LIMIT && r == n) {
			*output++ = '\0';
			over = true;
		} else {
			*output++ = c;
		}
	}
	r++;
}

// Digits of u, written backwards so that they end just before buf; returns
// the first. Zero yields no digits. 32-bit division takes over as soon as the
// value fits, since the board has no divide instruction and the 64-bit
// library routine is far slower.
char *umaxtostr(char *buf, uintmax_t u, int base, const char *digits)
{
	while (u > 0xffffffffu) {
		*--buf = digits[u % (unsigned int)base];
		u /= (unsigned int)base;
	}
	for (uint32_t v = (uint32_t)u; v; v /= (unsigned int)base)
		*--buf = digits[v % (unsigned int)base];
	return buf;
}

// Lays out one field: leading spaces, the prefix, zeros up to prec, the text,
// and for a negative width trailing spaces up to -width characters in all.
// Returns the characters produced; the caller's overflow flag goes in and out
// through over. prec may exceed INT_MAX by one (%#o at the largest precision),
// so it and every count here are wider than int.
size_t fprintf1(char *output, FILE *stream, bool stream_or_memory, size_t r, size_t n,
		const char *s, int len, unsigned int prefix, int prefixlen, int width,
		long long prec, bool *over)
{
	const size_t start = r;
	bool o = *over;
	auto put = [&](char c) { emit(c, output, stream, stream_or_memory, r, n, o); };
	// k copies of c; past the limit of a buffer they are only counted.
	auto fill = [&](char c, long long k) {
		for (; k > 0 && !(o && !stream_or_memory); k--)
			put(c);
		if (k > 0)
			r += (size_t)k;
	};

	fill(' ', (long long)width - prec - prefixlen);
	for (; prefix; prefix >>= 8)
		put((char)(prefix & 0xff));
	fill('0', prec - len);
	for (int i = 0; i < len; i++)
		put(s[i]);
	if (width < 0)
		fill(' ', (long long)(0u - (unsigned int)width) - (long long)(r - start));
	*over = o;
	return r - start;
}

// A decimal number at *p, advancing p. Wraps instead of overflowing: no
// caller writes a width anywhere near 2^31.
int read_decimal(const char *&p)
{
	unsigned int v = 0;
	while (*p >= '0' && *p <= '9')
		v = v * 10 + (unsigned int)(*p++ - '0');
	return (int)v;
}

int negate(int v)
{
	return (int)(0u - (unsigned int)v);
}

} // namespace

extern "C" int format_string(char *output, FILE *stream, bool stream_or_memory, size_t n,
			     const char *fmt, va_list ap)
{
	size_t r = 0;
	// A limit of 0 leaves no room even for the terminator.
	bool overflowed = !stream_or_memory && n == 0;
	char buf[24];	// 22 octal digits of a 64-bit value fit
	char *const buf_end = buf + sizeof buf;
	auto put = [&](char c) { emit(c, output, stream, stream_or_memory, r, n, overflowed); };
	auto echo = [&](const char *from, const char *to) {
		while (from < to)
			put(*from++);
	};

	while (*fmt) {
		if (*fmt != '%') {
			put(*fmt++);
			continue;
		}
		const char *const spec = fmt++;

		bool alt = false, ljust = false, point = false, zeropad = false;
		int lflags = 0;
		unsigned int prefix = 0;
		int prefixlen = 0;
		int width = 0;
		long long prec = 1;
		const char *digits = xdigits;

		char ch;
		for (bool modifier = true; modifier;) {
			ch = *fmt;
			if (ch == '\0') {
				// Unfinished at the end of the format: shown as written,
				// like any conversion the engine does not know.
				echo(spec, fmt);
				goto done;
			}
			fmt++;
			switch (ch) {
			case '#': alt = true; break;
			case '-': ljust = true; break;
			case '0': zeropad = true; break;
			case ' ':
			case '+':
				prefix = (unsigned char)ch;
				prefixlen = 1;
				break;
			case '*':
				width = va_arg(ap, int);
				if (ljust)
					width = negate(width);
				break;
			case '1': case '2': case '3': case '4': case '5':
			case '6': case '7': case '8': case '9':
				fmt--;
				width = read_decimal(fmt);
				if (ljust)
					width = negate(width);
				break;
			case '.':
				point = true;
				if (*fmt == '*') {
					fmt++;
					prec = va_arg(ap, int);
					// A negative precision counts as none given, as in
					// standard C.
					if (prec < 0) {
						point = false;
						prec = 1;
					}
				} else {
					prec = read_decimal(fmt);
				}
				break;
			case 'h': lflags--; break;
			case 'l':
			case 'L': lflags++; break;
			case 'z':
			case 't': lflags = 1; break;
			case 'j': lflags = 2; break;
			default: modifier = false; break;
			}
		}

		bool number = false;
		int base = 10;
		uintmax_t u = 0;
		const char *text = nullptr;
		int len = 0;
		char c;

		switch (ch) {
		case '%':
			put('%');
			continue;
		case 'd':
		case 'i': {
			if (lflags < -2 || lflags > 2)
				goto unrecognised;
			// The h levels read the promoted int and do not narrow it.
			long long v = lflags == 2 ? va_arg(ap, long long) : va_arg(ap, int);
			if (v < 0) {
				u = 0 - (unsigned long long)v;
				prefix = '-';
				prefixlen = 1;
			} else {
				u = (unsigned long long)v;
			}
			number = true;
			break;
		}
		case 'u':
		case 'o':
		case 'x':
		case 'X':
			if (lflags < -2 || lflags > 2)
				goto unrecognised;
			base = ch == 'u' ? 10 : ch == 'o' ? 8 : 16;
			if (ch == 'X')
				digits = Xdigits;
			if (base == 16 && alt) {
				prefix = prefix2('0', ch);
				prefixlen = 2;
			}
			if (lflags < 0)
				u = (unsigned long long)(long long)va_arg(ap, int);
			else if (lflags < 2)
				u = va_arg(ap, unsigned int);
			else
				u = va_arg(ap, unsigned long long);
			number = true;
			break;
		case 'p': {
			void *p = va_arg(ap, void *);
			if (p) {
				u = (uintptr_t)p;
				base = 16;
				prec = 8;
				prefix = prefix2('0', 'x');
				prefixlen = 2;
				number = true;
			} else {
				text = "(nil)";
				len = 5;
			}
			break;
		}
		case 'c':
			// With l the argument is a wide character; none is converted,
			// its low byte is printed as for a plain %c.
			c = (char)va_arg(ap, int);
			text = &c;
			len = 1;
			break;
		case 's':
			text = va_arg(ap, const char *);
			// Printing a marker beats dereferencing null.
			if (!text)
				text = "(null)";
			if (point)
				while (len < prec && text[len])
					len++;
			else
				len = (int)strlen(text);
			break;
		case 'n':
			if (lflags < -2 || lflags > 2)
				goto unrecognised;
			if (lflags == -2)
				*va_arg(ap, signed char *) = (signed char)r;
			else if (lflags == -1)
				*va_arg(ap, short *) = (short)r;
			else if (lflags < 2)
				*va_arg(ap, int *) = (int)r;
			else
				*va_arg(ap, long long *) = (long long)r;
			continue;
		case 'a': case 'A': case 'e': case 'E': case 'f': case 'g': case 'G':
			if (lflags != 0 && lflags != 1)
				goto unrecognised;
			// No floating point: the argument is skipped, nothing printed.
			(void)va_arg(ap, double);
			continue;
		default:
		unrecognised:
			echo(spec, fmt);
			continue;
		}

		if (number) {
			text = umaxtostr(buf_end, u, base, digits);
			len = (int)(buf_end - text);
			if (prec < len)
				prec = len;
		} else {
			prec = len;
		}
		if (zeropad && (long long)width - prefixlen > prec)
			prec = width - prefixlen;
		else if (alt && number && base == 8 && u != 0)
			prec++;

		size_t k = fprintf1(output, stream, stream_or_memory, r, n, text, len, prefix,
				    prefixlen, width, prec, &overflowed);
		r += k;
		if (!overflowed)
			output += k;
	}
done:
	if (!stream_or_memory && !overflowed)
		*output = '\0';
	return (int)r;
}
