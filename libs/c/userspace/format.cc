// The formatting engine behind printf: a printf-style format string turned
// into runs of characters, either to a stream through its write function or
// into a memory buffer with a limit. Integers, characters, strings, pointers and the
// count store; no floating point. All state lives in the call frame.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace {

const char xdigits[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
const char Xdigits[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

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
#define WORD_TEST \
	"	eor	%[t], %[c], %[pct]\n" \
	"	sub	%[a], %[c], %[ones]\n" \
	"	sub	%[t], %[t], %[ones]\n" \
	"	orr	%[a], %[a], %[t]\n" \
	"	tst	%[a], %[ones], lsl #7\n"
// One byte of the word with a hit: to 10 at the run's end, else stored.
#define HIT_WORD_BYTE \
	"	ldrb	%[c], [%[f]], #1\n" \
	"	cmp	%[c], #37\n" \
	"	cmpne	%[c], #0\n" \
	"	beq	10f\n" \
	"	strb	%[c], [%[o]], #1\n"
inline void copy_text(char *&out, const char *&f, size_t room)
{
	uint32_t c, t, a, words;
	asm volatile("	tst	%[f], #3\n"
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
		     "4:	ldr	%[c], [%[f]], #4\n" WORD_TEST "	streq	%[c], [%[o]], #4\n"
		     "	subeqs	%[n4], %[n4], #1\n"
		     "	bhi	4b\n"
		     // Room left: the words not stored and the bytes beyond them.
		     "6:	and	%[k], %[k], #3\n"
		     "	add	%[k], %[k], %[n4], lsl #2\n"
		     "	bcs	7f\n"
		     // The word of the hit again, byte by byte (5 instructions a byte);
		     // it fits the room. All four stored: the hit was false.
		     "	sub	%[f], %[f], #4\n" HIT_WORD_BYTE HIT_WORD_BYTE HIT_WORD_BYTE HIT_WORD_BYTE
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
		     "5:	ldr	%[c], [%[f]], #4\n" WORD_TEST "	bne	6b\n"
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
		     : [o] "+r"(out), [f] "+r"(f), [k] "+r"(room), [c] "=&r"(c), [t] "=&r"(t), [a] "=&r"(a),
		       [n4] "=&r"(words)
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

// The rest of a run after a write call that took `done` bytes, fewer than
// the len offered: the rest is offered again until all is written. A call
// that took none refused the first byte it was offered: that byte alone is
// dropped, as the fputc of it would have failed, and the rest of the run is
// offered on. The position counts only the bytes taken, as fputc's does.
// Out of line: only a slow or refusing device comes here.
__attribute__((noinline, cold)) void write_rest(FILE *stream, const char *p, size_t len, size_t done)
{
	for (;;) {
		stream->current_pos += (long)done;
		if (done == 0) // refused: drop that one byte
			done = 1;
		p += done;
		len -= done;
		if (!len)
			return;
		done = stream->write_fn((void *)p, stream->current_pos, len, stream->handle);
		if (done > len) // more than offered: count only what was
			done = len;
	}
}

// A run to the stream's write function in one call, the common case; a
// call that takes fewer bytes than offered (a device that takes one at a
// time, or one that refuses) goes on in write_rest. Inline in the text
// runs' path, the hottest.
inline void write_inline(FILE *stream, const char *p, size_t len)
{
	if (!stream->write_fn || !len)
		return;
	size_t done = stream->write_fn((void *)p, stream->current_pos, len, stream->handle);
	if (done >= len) // all of it; more than offered counts only what was
		stream->current_pos += (long)len;
	else
		write_rest(stream, p, len, done);
}

// The same out of line, for the conversions' runs and padding: inlined
// there too, it would cost the engine's other paths registers (and memory
// mode instructions) for no gain.
__attribute__((noinline)) void write(FILE *stream, const char *p, size_t len)
{
	write_inline(stream, p, len);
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
		write(stream, run, part);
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
	char *output; // memory mode: the next byte to store
	FILE *stream; // stream mode
	bool to_stream;
	size_t n;  // memory mode: most characters to store; all ones: no limit
	size_t r;  // characters produced so far
	bool over; // memory mode: nothing more is stored

	// How many of len characters fit; while not over, r <= n.
	size_t room(size_t len) const { return len < n - r ? len : n - r; }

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

	void put(char c) { put_run(&c, 1); }

	// The text run at fmt; returns its end. Memory mode copies as the run
	// is scanned, and scans on only for what there is no room for.
	const char *text(const char *fmt)
	{
		if (to_stream) {
			const char *end;
			if (stream->write_fn == q7kdb_write) {
				// The console: the run goes out as it is scanned, with
				// no second pass over it and no call per run.
				end = q7kdb_write_text(fmt);
				stream->current_pos += end - fmt;
			} else {
				end = run_end(fmt);
				// The empty asm hides where end came from. Without it
				// GCC keeps the previous character's address through
				// the scan, a move for every character, to reach *end
				// after the write as that address plus one.
				asm("" : "+r"(end));
				write_inline(stream, fmt, (size_t)(end - fmt));
			}
			r += (size_t)(end - fmt);
			return end;
		}
		const char *p = fmt;
		if (!over)
			copy_text(output, p, n - r);
		const char *const end = run_end(p);
		if (end != p && !over) {
			*output++ = '\0'; // short of room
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

// The helpers below run once for every conversion, and a call with its
// saved registers would cost each one about as much as the work it does:
// they are inlined into format_string's one loop.
#define STEP __attribute__((always_inline)) inline

// One conversion, from its '%' up to its conversion letter,
// and then what the conversion made of its argument. Fresh at every '%'.
struct spec {
	bool alt = false;	 // '#'
	bool ljust = false;	 // '-': widths read after it are negated
	bool point = false;	 // a precision was given
	bool zeropad = false;	 // '0'
	int lflags = 0;		 // length level: -2 hh, -1 h, 0, 1 l L z t, 2 ll j
	unsigned int prefix = 0; // up to four characters, lowest byte first
	int prefixlen = 0;
	int width = 0;	    // negative: left-justified
	long long prec = 1; // a number's least digits; a text's length
	const char *digits = xdigits;

	// The argument: a number u in base, or len characters of text.
	bool number = false;
	int base = 10;
	uintmax_t u = 0;
	const char *text = nullptr;
	int len = 0;
};

// A decimal number at *p, advancing p. Wraps instead of overflowing: no
// caller writes a width anywhere near 2^31.
STEP int read_decimal(const char *&p)
{
	unsigned int v = 0;
	while (*p >= '0' && *p <= '9')
		v = v * 10 + (unsigned int)(*p++ - '0');
	return (int)v;
}

STEP void set_prefix(spec &s, unsigned int prefix, int len)
{
	s.prefix = prefix;
	s.prefixlen = len;
}

// A width, from the digits or from a '*' argument. A '-' seen before it
// makes it negative, whatever its own sign, and so left-justifies it.
STEP void set_width(spec &s, int width)
{
	s.width = s.ljust ? (int)(0u - (unsigned int)width) : width;
}

// The precision after a '.': the digits there (none is 0) or a '*'
// argument. A negative argument counts as no precision, as in standard C.
STEP void read_precision(spec &s, const char *&fmt, va_list &ap)
{
	s.point = true;
	if (*fmt != '*') {
		s.prec = read_decimal(fmt);
		return;
	}
	fmt++;
	s.prec = va_arg(ap, int);
	if (s.prec < 0) {
		s.point = false;
		s.prec = 1;
	}
}

// Reads the flags, width, precision and length of the conversion at
// fmt, in any order and any number of times, and returns the character
// that ends them, with fmt past it: the conversion letter, or '\0', with
// fmt left on the terminator, for a format that ends first. One switch
// over the character picks the step; each flag and length letter is one
// store, done in place.
STEP char read_spec(spec &s, const char *&fmt, va_list &ap)
{
	for (;;) {
		const char ch = *fmt;
		if (ch == '\0')
			return ch;
		fmt++;
		switch (ch) {
		case '#': s.alt = true; break;
		case '-': s.ljust = true; break;
		case '0': s.zeropad = true; break;
		case ' ':
		case '+': set_prefix(s, (unsigned char)ch, 1); break;
		case '*': set_width(s, va_arg(ap, int)); break;
		case '1':
		case '2':
		case '3':
		case '4':
		case '5':
		case '6':
		case '7':
		case '8':
		case '9':
			fmt--;
			set_width(s, read_decimal(fmt));
			break;
		case '.': read_precision(s, fmt, ap); break;
		case 'h': s.lflags--; break;
		case 'l':
		case 'L': s.lflags++; break;
		case 'z':
		case 't': s.lflags = 1; break;
		case 'j': s.lflags = 2; break;
		default: return ch;
		}
	}
}

// What is left of a conversion once its argument is taken.
enum class then {
	field, // lay out the number or text in spec
	done,  // nothing: it printed what it prints, or nothing at all
	echo,  // unknown letter or length level: shown as written
};

// The integer conversions and %n know the levels hh to ll.
STEP bool integer_level(int lflags)
{
	return lflags >= -2 && lflags <= 2;
}

// %d, %i: the magnitude, with the sign as the prefix. The h levels read
// the promoted int and do not narrow it.
STEP then take_signed(spec &s, va_list &ap)
{
	if (!integer_level(s.lflags))
		return then::echo;
	const long long v = s.lflags == 2 ? va_arg(ap, long long) : va_arg(ap, int);
	if (v < 0) {
		s.u = 0 - (unsigned long long)v;
		set_prefix(s, '-', 1);
	} else {
		s.u = (unsigned long long)v;
	}
	s.number = true;
	return then::field;
}

// %u, %o, %x, %X. The h levels read the int sign-extended, not narrowed.
STEP then take_unsigned(spec &s, char ch, va_list &ap)
{
	if (!integer_level(s.lflags))
		return then::echo;
	s.base = ch == 'u' ? 10 : ch == 'o' ? 8 : 16;
	if (ch == 'X')
		s.digits = Xdigits;
	if (s.base == 16 && s.alt)
		set_prefix(s, prefix2('0', ch), 2);
	if (s.lflags < 0)
		s.u = (unsigned long long)(long long)va_arg(ap, int);
	else if (s.lflags < 2)
		s.u = va_arg(ap, unsigned int);
	else
		s.u = va_arg(ap, unsigned long long);
	s.number = true;
	return then::field;
}

// %p: eight hexadecimal digits at least after 0x, or (nil).
STEP then take_pointer(spec &s, va_list &ap)
{
	void *p = va_arg(ap, void *);
	if (!p) {
		s.text = "(nil)";
		s.len = 5;
		return then::field;
	}
	s.u = (uintptr_t)p;
	s.base = 16;
	s.prec = 8;
	set_prefix(s, prefix2('0', 'x'), 2);
	s.number = true;
	return then::field;
}

// %s up to the precision, if one was given. Printing a marker for a null
// pointer beats dereferencing it.
STEP then take_string(spec &s, va_list &ap)
{
	s.text = va_arg(ap, const char *);
	if (!s.text)
		s.text = "(null)";
	if (s.point)
		while (s.len < s.prec && s.text[s.len])
			s.len++;
	else
		s.len = (int)strlen(s.text);
	return then::field;
}

// %n: the count so far, stored at the width the level names.
STEP then store_count(const spec &s, size_t count, va_list &ap)
{
	if (!integer_level(s.lflags))
		return then::echo;
	if (s.lflags == -2)
		*va_arg(ap, signed char *) = (signed char)count;
	else if (s.lflags == -1)
		*va_arg(ap, short *) = (short)count;
	else if (s.lflags < 2)
		*va_arg(ap, int *) = (int)count;
	else
		*va_arg(ap, long long *) = (long long)count;
	return then::done;
}

// Takes the argument of conversion ch into s, or prints it at once. A
// character goes into the conversion buffer that ends at buf_end: taking
// the address of anything in s would keep all of it out of registers.
STEP then convert(spec &s, char ch, sink &o, va_list &ap, char *buf_end)
{
	switch (ch) {
	case '%': o.put('%'); return then::done;
	case 'd':
	case 'i': return take_signed(s, ap);
	case 'u':
	case 'o':
	case 'x':
	case 'X': return take_unsigned(s, ch, ap);
	case 'p': return take_pointer(s, ap);
	case 'c':
		// With l the argument is a wide character; none is converted, its
		// low byte is printed as for a plain %c.
		buf_end[-1] = (char)va_arg(ap, int);
		s.text = buf_end - 1;
		s.len = 1;
		return then::field;
	case 's': return take_string(s, ap);
	case 'n': return store_count(s, o.r, ap);
	case 'a':
	case 'A':
	case 'e':
	case 'E':
	case 'f':
	case 'g':
	case 'G':
		if (s.lflags != 0 && s.lflags != 1)
			return then::echo;
		// No floating point: the argument is skipped, nothing printed.
		(void)va_arg(ap, double);
		return then::done;
	default:
		// '\0' too: a format that ends inside a conversion shows it as
		// far as it goes, like a conversion the engine does not know.
		return then::echo;
	}
}

// Lays out one field: leading spaces, the prefix, zeros up to prec, the
// text, and for a negative width trailing spaces up to -width characters
// in all. prec may exceed INT_MAX by one (%#o at the largest precision), so
// it and the counts here are wider than int.
STEP void fprintf1(sink &o, const spec &s)
{
	const size_t start = o.r;
	const long long lead = (long long)s.width - s.prec - s.prefixlen;
	if (lead > 0)
		o.fill(' ', (size_t)lead);
	for (unsigned int prefix = s.prefix; prefix; prefix >>= 8)
		o.put((char)(prefix & 0xff));
	if (s.prec > s.len)
		o.fill('0', (size_t)(s.prec - s.len));
	o.put_run(s.text, (size_t)s.len);
	if (s.width < 0) {
		const long long trail = (long long)(0u - (unsigned int)s.width) - (long long)(o.r - start);
		if (trail > 0)
			o.fill(' ', (size_t)trail);
	}
}

// The field of a converted argument: a number's digits, written to end at
// buf_end, the precision the flags make of it, then the padding around
// (fprintf1).
STEP void put_field(sink &o, spec &s, char *buf_end)
{
	if (s.number) {
		s.text = umaxtostr(buf_end, s.u, s.base, s.digits);
		s.len = (int)(buf_end - s.text);
		if (s.prec < s.len)
			s.prec = s.len;
	} else {
		s.prec = s.len;
	}
	if (s.zeropad && (long long)s.width - s.prefixlen > s.prec)
		s.prec = s.width - s.prefixlen;
	else if (s.alt && s.number && s.base == 8 && s.u != 0)
		s.prec++;
	fprintf1(o, s);
}

// One conversion at fmt, its '%'; returns what follows it.
STEP const char *put_conversion(sink &o, const char *fmt, va_list &ap)
{
	const char *const start = fmt++;
	spec s;
	char buf[24]; // 22 octal digits of a 64-bit value fit
	const char ch = read_spec(s, fmt, ap);
	switch (convert(s, ch, o, ap, buf + sizeof buf)) {
	case then::field: put_field(o, s, buf + sizeof buf); break;
	case then::echo: o.put_run(start, (size_t)(fmt - start)); break;
	case then::done: break;
	}
	return fmt;
}

#undef STEP

} // namespace

extern "C" int format_string(char *output, FILE *stream, bool stream_or_memory, size_t n, const char *fmt,
			     va_list ap)
{
	sink o = {output, stream, stream_or_memory, n, 0, !stream_or_memory && !output};
	while (*fmt)
		fmt = *fmt == '%' ? put_conversion(o, fmt, ap) : o.text(fmt);
	if (!stream_or_memory && !o.over)
		*o.output = '\0';
	return (int)o.r;
}
