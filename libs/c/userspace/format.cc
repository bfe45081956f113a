// The formatting engine behind printf: a printf-style format string turned
// into runs of characters, either to a stream through its write function or
// into a memory buffer with a limit. Integers, characters, strings, pointers and the
// count store; no floating point. All state lives in the call frame.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace {

const char xdigits[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
			  '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
const char Xdigits[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
			  '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

// Two prefix characters packed for output lowest byte first: "0x", "0X".
constexpr unsigned int prefix2(char a, char b)
{
	return (unsigned char)a | (unsigned int)(unsigned char)b << 8;
}

// The end of the text run at p: its next '%' or the terminator.
const char *run_end(const char *p)
{
	for (char c = *p; c != '\0' && c != '%'; c = *++p) {
	}
	return p;
}

// Copies the text run at f to out, as far as room characters go: f stops at
// the run's end or at the first character there was no room for; both
// pointers advance past what was copied.
#ifdef __arm__
// The board has no unaligned word access. Bytes go singly until f is word
// aligned (10 instructions a byte); then a word at a time, as many as the
// room holds, each tested for a '%' (37, 0x25) or a null at once:
// (w - 0x01010101) | ((w ^ 0x25252525) - 0x01010101) sets a byte's top bit
// for either (and, falsely, for most bytes from 0x80 up, which text rarely
// holds). A word without one is stored whole when out is aligned (9
// instructions a word, 2.25 a byte), byte by byte otherwise (15 a word); a
// word with one is taken again byte by byte (5 a byte), and after a false
// hit the words go on. The last bytes the room holds, under a word, go
// singly. Aligned loads of f never leave the page of its terminator.

// Z clear when the word in c may hold a '%' or a null.
#define WORD_TEST                               \
	"	eor	%[t], %[c], %[pct]\n"      \
	"	sub	%[a], %[c], %[ones]\n"     \
	"	sub	%[t], %[t], %[ones]\n"     \
	"	orr	%[a], %[a], %[t]\n"        \
	"	tst	%[a], %[ones], lsl #7\n"
// One byte of the word with a hit: to 10 at the run's end, else stored.
#define HIT_WORD_BYTE                           \
	"	ldrb	%[c], [%[f]], #1\n"        \
	"	cmp	%[c], #37\n"               \
	"	cmpne	%[c], #0\n"                \
	"	beq	10f\n"                     \
	"	strb	%[c], [%[o]], #1\n"
inline void copy_text(char *&out, const char *&f, size_t room)
{
	uint32_t c, t, a, words;
	asm volatile(
		"	tst	%[f], #3\n"
		"	beq	3f\n"
		"1:	ldrb	%[c], [%[f]], #1\n"
		"	cmp	%[c], #37\n"
		"	cmpne	%[c], #0\n"
		"	cmpne	%[k], #0\n"
		"	subeq	%[f], %[f], #1\n"
		"	beq	9f\n"
		"	strb	%[c], [%[o]], #1\n"
		"	sub	%[k], %[k], #1\n"
		"	tst	%[f], #3\n"
		"	bne	1b\n"
		"3:	movs	%[n4], %[k], lsr #2\n"
		"	beq	7f\n"
		"	tst	%[o], #3\n"
		"	bne	5f\n"
		// The shifted ones in tst leave C clear (bit 25 of ones is 0), the
		// subtraction sets it: C clear on leaving means a hit.
		"4:	ldr	%[c], [%[f]], #4\n"
		WORD_TEST
		"	streq	%[c], [%[o]], #4\n"
		"	subeqs	%[n4], %[n4], #1\n"
		"	bhi	4b\n"
		// Room left: the words not stored and the bytes beyond them.
		"6:	and	%[k], %[k], #3\n"
		"	add	%[k], %[k], %[n4], lsl #2\n"
		"	bcs	7f\n"
		// The word of the hit again, byte by byte (5 instructions a byte);
		// it fits the room. All four stored: the hit was false.
		"	sub	%[f], %[f], #4\n"
		HIT_WORD_BYTE HIT_WORD_BYTE HIT_WORD_BYTE HIT_WORD_BYTE
		"	sub	%[k], %[k], #4\n"
		"	b	3b\n"
		"10:	sub	%[f], %[f], #1\n"
		"	b	9f\n"
		"7:	cmp	%[k], #0\n"
		"	beq	9f\n"
		"8:	ldrb	%[c], [%[f]]\n"
		"	cmp	%[c], #37\n"
		"	cmpne	%[c], #0\n"
		"	beq	9f\n"
		"	strb	%[c], [%[o]], #1\n"
		"	add	%[f], %[f], #1\n"
		"	subs	%[k], %[k], #1\n"
		"	bne	8b\n"
		"	b	9f\n"
		"5:	ldr	%[c], [%[f]], #4\n"
		WORD_TEST
		"	bne	6b\n"
		"	strb	%[c], [%[o]], #1\n"
		"	mov	%[c], %[c], lsr #8\n"
		"	strb	%[c], [%[o]], #1\n"
		"	mov	%[c], %[c], lsr #8\n"
		"	strb	%[c], [%[o]], #1\n"
		"	mov	%[c], %[c], lsr #8\n"
		"	strb	%[c], [%[o]], #1\n"
		"	subs	%[n4], %[n4], #1\n"
		"	bne	5b\n"
		"	b	6b\n"
		"9:\n"
		: [o] "+r"(out), [f] "+r"(f), [k] "+r"(room), [c] "=&r"(c), [t] "=&r"(t),
		  [a] "=&r"(a), [n4] "=&r"(words)
		: [ones] "r"(0x01010101u), [pct] "r"(0x25252525u)
		: "cc", "memory");
}
#undef WORD_TEST
#undef HIT_WORD_BYTE
#else
inline void copy_text(char *&out, const char *&f, size_t room)
{
	for (; room && *f && *f != '%'; room--)
		*out++ = *f++;
}
#endif

// A write function may take fewer bytes than offered (a device that takes
// one at a time): the rest is offered again until all is written. One that
// takes none has failed, and the rest of the run is dropped, as character
// by character each would have failed. False then.
inline bool write(FILE *stream, const char *p, size_t len)
{
	if (!stream->write_fn)
		return false;
	while (len) {
		size_t done = stream->write_fn((void *)p, stream->current_pos, len, stream->handle);
		if (done == 0)
			return false;
		if (done > len)	// more than offered: count only what was
			done = len;
		stream->current_pos += (long)done;
		p += done;
		len -= done;
	}
	return true;
}

// k copies of c, a space or a zero, to the stream. Out of line: padding is
// rarer than text, and a copy at every use would cost the images room.
__attribute__((noinline)) void fill_stream(FILE *stream, char c, size_t k)
{
	static const char spaces[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
					' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
	static const char zeros[16] = {'0', '0', '0', '0', '0', '0', '0', '0',
				       '0', '0', '0', '0', '0', '0', '0', '0'};
	const char *run = c == ' ' ? spaces : zeros;
	for (size_t left = k; left;) {
		const size_t part = left < sizeof spaces ? left : sizeof spaces;
		if (!write(stream, run, part))
			break;
		left -= part;
	}
}

// Where a call's characters go, and how many it produced. In memory mode the
// buffer holds n + 1 bytes: at the limit it gets its terminator and stores
// nothing more, so a limit of 0 leaves room for the terminator alone. A null
// buffer is only measured: nothing is stored, whatever the limit (over is
// set from the start). Every character is counted whether stored or not.
// Stream mode has no buffer, so it ignores the limit; it hands each run of
// characters to the stream's write function in one call.
struct sink {
	char *output;	// memory mode: the next byte to store
	FILE *stream;	// stream mode
	bool to_stream;
	size_t n;	// memory mode: most characters to store; all ones: no limit
	size_t r;	// characters produced so far
	bool over;	// memory mode: nothing more is stored

	// How many of len characters fit; while not over, r <= n.
	size_t room(size_t len) const
	{
		return len < n - r ? len : n - r;
	}

	// Short of room: the terminator, and nothing stored from then on.
	void close_if_short(size_t stored, size_t len)
	{
		if (stored < len) {
			*output++ = '\0';
			over = true;
		}
	}

	void put_run(const char *p, size_t len)
	{
		if (to_stream) {
			if (len)
				write(stream, p, len);
		} else if (!over) {
			const size_t k = room(len);
			for (size_t i = 0; i < k; i++)
				output[i] = p[i];
			output += k;
			close_if_short(k, len);
		}
		r += len;
	}

	void put(char c)
	{
		put_run(&c, 1);
	}

	// The text run at fmt; returns its end. Memory mode copies as the run
	// is scanned, and scans on only for what there is no room for.
	const char *text(const char *fmt)
	{
		if (to_stream) {
			const char *end = run_end(fmt);
			// The empty asm hides where end came from. Without it GCC
			// keeps the previous character's address through the scan,
			// a move for every character, to reach *end after the write
			// as that address plus one.
			asm("" : "+r"(end));
			write(stream, fmt, (size_t)(end - fmt));
			r += (size_t)(end - fmt);
			return end;
		}
		const char *p = fmt;
		if (!over)
			copy_text(output, p, n - r);
		const char *const end = run_end(p);
		if (end != p && !over) {
			*output++ = '\0';	// short of room
			over = true;
		}
		r += (size_t)(end - fmt);
		return end;
	}

	// k copies of c, a space or a zero. Only the stream's part is out of
	// line: a call that took the sink's address would keep the sink in
	// memory, and every count and store with it.
	void fill(char c, size_t k)
	{
		if (to_stream) {
			fill_stream(stream, c, k);
		} else if (!over) {
			const size_t stored = room(k);
			for (size_t i = 0; i < stored; i++)
				output[i] = c;
			output += stored;
			close_if_short(stored, k);
		}
		r += k;
	}
};

// u / 1000000000 without a library division: the high half of u times a
// 65-bit reciprocal, 2^64 + M = ceil(2^94 / 10^9), exact for every 64-bit u
// (the rounding error of the reciprocal times u stays below 2^30). Four
// 32-bit multiplies make the high half of the 128-bit product.
uint64_t div_1e9(uint64_t u)
{
	constexpr uint64_t M = 1360296554856532783ull;
	const uint32_t a0 = (uint32_t)u, a1 = (uint32_t)(u >> 32);
	constexpr uint32_t b0 = (uint32_t)M, b1 = (uint32_t)(M >> 32);
	const uint64_t p00 = (uint64_t)a0 * b0, p01 = (uint64_t)a0 * b1;
	const uint64_t p10 = (uint64_t)a1 * b0, p11 = (uint64_t)a1 * b1;
	const uint64_t mid = (p00 >> 32) + (uint32_t)p01 + (uint32_t)p10;
	const uint64_t t = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
	// (u * (2^64 + M)) >> 94, without the 65th bit overflowing.
	return (((u - t) >> 1) + t) >> 29;
}

// Digits of u, written backwards so that they end just before buf; returns
// the first. Zero yields no digits. The board has no divide instruction:
// bases 8 and 16 shift, and base 10 divides by the constant 10 (a multiply
// by its reciprocal) once the value fits 32 bits; above that, div_1e9
// splits off nine digits at a time.
char *umaxtostr(char *buf, uintmax_t u, int base, const char *digits)
{
	if (base != 10) {
		const int shift = base == 16 ? 4 : 3;
		const unsigned int mask = (unsigned int)base - 1;
		for (; u > 0xffffffffu; u >>= shift)
			*--buf = digits[(uint32_t)u & mask];
		for (uint32_t v = (uint32_t)u; v; v >>= shift)
			*--buf = digits[v & mask];
		return buf;
	}
	while (u > 0xffffffffu) {
		const uintmax_t q = div_1e9(u);
		uint32_t part = (uint32_t)u - (uint32_t)q * 1000000000u;
		for (int i = 0; i < 9; i++, part /= 10)
			*--buf = (char)('0' + part % 10);
		u = q;
	}
	for (uint32_t v = (uint32_t)u; v; v /= 10)
		*--buf = (char)('0' + v % 10);
	return buf;
}

// Lays out one field: leading spaces, the prefix, zeros up to prec, the text,
// and for a negative width trailing spaces up to -width characters in all.
// prec may exceed INT_MAX by one (%#o at the largest precision), so it and
// the counts here are wider than int.
void fprintf1(sink &o, const char *s, int len, unsigned int prefix, int width, int prefixlen,
	      long long prec)
{
	const size_t start = o.r;
	const long long lead = (long long)width - prec - prefixlen;
	if (lead > 0)
		o.fill(' ', (size_t)lead);
	for (; prefix; prefix >>= 8)
		o.put((char)(prefix & 0xff));
	if (prec > len)
		o.fill('0', (size_t)(prec - len));
	o.put_run(s, (size_t)len);
	if (width < 0) {
		const long long trail = (long long)(0u - (unsigned int)width) - (long long)(o.r - start);
		if (trail > 0)
			o.fill(' ', (size_t)trail);
	}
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
	sink o = {output, stream, stream_or_memory, n, 0, !stream_or_memory && !output};
	char buf[24];	// 22 octal digits of a 64-bit value fit
	char *const buf_end = buf + sizeof buf;

	while (*fmt) {
		if (*fmt != '%') {
			fmt = o.text(fmt);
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
				o.put_run(spec, (size_t)(fmt - spec));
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
			o.put('%');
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
				*va_arg(ap, signed char *) = (signed char)o.r;
			else if (lflags == -1)
				*va_arg(ap, short *) = (short)o.r;
			else if (lflags < 2)
				*va_arg(ap, int *) = (int)o.r;
			else
				*va_arg(ap, long long *) = (long long)o.r;
			continue;
		case 'a': case 'A': case 'e': case 'E': case 'f': case 'g': case 'G':
			if (lflags != 0 && lflags != 1)
				goto unrecognised;
			// No floating point: the argument is skipped, nothing printed.
			(void)va_arg(ap, double);
			continue;
		default:
		unrecognised:
			o.put_run(spec, (size_t)(fmt - spec));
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

		fprintf1(o, text, len, prefix, width, prefixlen, prec);
	}
done:
	if (!stream_or_memory && !o.over)
		*o.output = '\0';
	return (int)o.r;
}
