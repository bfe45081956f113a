// Differential fuzzing of the formatting engine. Random formats (flags,
// widths, precisions with *, length levels, conversions, literal text, specs
// out of order and unfinished ones) get matching typed arguments and go
// through format_string in memory mode at every kind of limit and through
// vfprintf to the console. Each result is checked against a model of the
// engine's rules and, for every format the C standard defines and the engine
// follows, against the host C library's vsnprintf as well.
//
// Seeds 1 to 8; a step is one format with its arguments, a seed's formats
// drawn one after another from its generator (Q7_FUZZ_COUNT steps per seed,
// Q7_FUZZ_SEED one seed alone; see seeded.h). Longer run, and the replay
// of a seed a failure names (it stops at the format the failure numbers):
//   Q7_FUZZ_COUNT=250000 ./libc_format_fuzz_test
//   Q7_FUZZ_SEED=<seed> Q7_FUZZ_COUNT=<format + 1> ./libc_format_fuzz_test
#include "fuzz.h"
#include "libc/q7c.h"
#include "seeded.h"

#include <gtest/gtest.h>
#include <sim/sim.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t NO_LIMIT = (size_t)-1;
constexpr unsigned char GUARD = 0xa5;
constexpr int GUARD_BYTES = 16;
constexpr int N_SLOTS = 16;

// Where the engine parts from standard C, and what the standard leaves
// undefined. A format that touches any row is checked against the model only;
// the others are also compared with vsnprintf.
enum row {
	ROW_P,
	ROW_FLOAT,
	ROW_ECHO,
	ROW_UNFINISHED,
	ROW_NARROW,
	ROW_PREFIX,
	ROW_PLUS_SPACE,
	ROW_ALT_O,
	ROW_ALT_X0,
	ROW_ALT_IGNORED,
	ROW_ZERO_PREC,
	ROW_ZERO_TEXT,
	ROW_LJUST_STAR,
	ROW_ORDER,
	ROW_LENGTH,
	ROW_WIDE,
	ROW_S_NULL,
	ROW_N_FIELD,
	ROW_PCT,
	N_ROWS
};

const char *const row_text[N_ROWS] = {
	"%p: 0x and at least 8 digits whatever the precision; null is the text (nil)",
	"a A e E f g G at levels 0 and 1 consume a double and print nothing",
	"unrecognised letter or level: the conversion is echoed as written",
	"format ending inside a spec: echoed as far as it goes",
	"h, hh do not narrow; u o x X sign-extend the int to 64 bits",
	"space or + is the prefix of u o x X c s and null p too",
	"of space and +, the later flag wins (C: + wins)",
	"#o adds its 0 on top of a precision; #.0o of 0 prints nothing",
	"#x, #X of 0 print the prefix too",
	"# on d i u c s p n %: ignored (C: undefined)",
	"0 flag with a precision still pads to the width",
	"0 flag pads c, s and null p with zeros (C: undefined)",
	"- before * negates the argument: a negative one right-justifies",
	"flags, width, precision, length out of C order or repeated",
	"length levels C lacks (hl, lll, L on integers ...) or on c s p",
	"l with c or s: no wide characters, read as narrow",
	"null %s prints (null), cut by the precision",
	"flags, width or precision on %n are ignored (C: undefined)",
	"%% with flags, width, precision or length (C: undefined); * still consumed",
};

struct arg {
	enum kind_t { INT, LL, DBL, PTR, STR, NPTR } kind;
	long long i; // INT, LL, PTR; NPTR: slot index
	double d;
	const char *s;
	int bytes; // NPTR: size of the count cell
};

struct n_store {
	int slot, bytes;
	unsigned long long value;
};

const char *const strings[] = {
	"",
	"a",
	"abc",
	"hello world",
	"  lead",
	"new\nline",
	"%d is no spec here",
	"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN",
};

// The arguments a format asks for, made up as the model reads them: each
// kind gets a value from a spread that reaches every edge the conversions
// care about.
struct arg_source {
	std::mt19937_64 &rng;
	std::vector<arg> args;

	long long pick(std::initializer_list<long long> edges)
	{
		int k = (int)(rng() % (edges.size() + 3));
		if (k < (int)edges.size())
			return edges.begin()[k];
		if (k == (int)edges.size())
			return (long long)(rng() % 601) - 300;
		// A random value of random bit length.
		unsigned bits = 1 + rng() % 64;
		unsigned long long v = rng();
		return (long long)(bits == 64 ? v : v & ((1ull << bits) - 1));
	}

	const arg &take(arg::kind_t kind, bool small = false, int bytes = 0)
	{
		arg a{kind, 0, 0, nullptr, bytes};
		switch (kind) {
		case arg::INT:
			a.i = small ? (long long)(rng() % 81) - 40
				    : (int)pick({0, 1, -1, INT_MIN, INT_MAX, 127, -128, 255, 256, 32767,
						 -32768, 65535, 65536, 8, 0x1ff});
			break;
		case arg::LL:
			a.i = pick({0, 1, -1, LLONG_MIN, LLONG_MAX, 0x100000000ll, 0xffffffffll,
				    0x100000001ll, -0x100000000ll});
			break;
		case arg::DBL: a.d = (double)(long long)rng() / 1000.0; break;
		case arg::PTR: a.i = (u32)pick({0, 0, 1, 0x1234, 0xffffffffll, 0x80000000ll}); break;
		case arg::STR: a.s = rng() % 16 == 0 ? nullptr : strings[rng() % std::size(strings)]; break;
		case arg::NPTR:
			a.i = (long long)std::count_if(args.begin(), args.end(),
						       [](const arg &x) { return x.kind == arg::NPTR; });
			if (a.i >= N_SLOTS)
				fuzz::die("format generator: too many %n");
			break;
		}
		args.push_back(a);
		return args.back();
	}
};

// The engine's rules, written out on their own: one pass over the format,
// producing the text, the count stores, and the deviation rows touched.
struct model {
	arg_source &src;
	std::string out;
	std::vector<n_store> stores;
	unsigned rows = 0;

	void mark(row r) { rows |= 1u << r; }

	static std::string digits(unsigned long long u, int base, bool upper)
	{
		if (!u)
			return "";
		char b[32];
		snprintf(b, sizeof b, base == 10 ? "%llu" : base == 8 ? "%llo" : upper ? "%llX" : "%llx", u);
		return b;
	}

	// One field: spaces, prefix, zeros to prec, text, then for a negative
	// width spaces up to -width characters in all.
	void layout(const std::string &text, const std::string &prefix, int width, int prec)
	{
		size_t start = out.size();
		for (long long i = (long long)width - prec - (long long)prefix.size(); i > 0; i--)
			out += ' ';
		out += prefix;
		for (int i = prec - (int)text.size(); i > 0; i--)
			out += '0';
		out += text;
		if (width < 0)
			while (out.size() - start < (size_t) - (long long)width)
				out += ' ';
	}

	// Runs the whole format; returns false if the format ended inside a spec.
	void run(const char *fmt)
	{
		const char *p = fmt;
		while (*p) {
			if (*p != '%') {
				out += *p++;
				continue;
			}
			if (!spec(p))
				return;
		}
	}

	// One conversion from the % at p; advances p past it.
	bool spec(const char *&p)
	{
		const char *const from = p++;
		bool alt = false, ljust = false, point = false, zeropad = false;
		bool plus = false, space_last = false;
		int lflags = 0, width = 0, prec = 1;
		std::string prefix, length;
		int stage = 0; // C order: 0 flags, 1 width, 2 precision, 3 length
		auto at_stage = [&](int s, bool repeatable) {
			if (stage > s || (stage == s && !repeatable))
				mark(ROW_ORDER);
			if (stage < s)
				stage = s;
		};
		auto decimal = [&] {
			unsigned v = 0;
			while (*p >= '0' && *p <= '9')
				v = v * 10 + (unsigned)(*p++ - '0');
			return (int)v;
		};

		char ch;
		for (;;) {
			ch = *p;
			if (!ch) {
				mark(ROW_UNFINISHED);
				out.append(from, p);
				return false;
			}
			p++;
			if (strchr("#-0 +", ch)) {
				at_stage(0, true);
				alt |= ch == '#';
				ljust |= ch == '-';
				zeropad |= ch == '0';
				if (ch == ' ' || ch == '+') {
					prefix = ch;
					plus |= ch == '+';
					space_last = ch == ' ';
				}
			} else if (ch == '*' || (ch >= '1' && ch <= '9')) {
				at_stage(1, false);
				int v;
				if (ch == '*') {
					v = (int)src.take(arg::INT, true).i;
					if (ljust && v < 0)
						mark(ROW_LJUST_STAR);
				} else {
					p--;
					v = decimal();
				}
				width = ljust ? (int)(0u - (unsigned)v) : v;
			} else if (ch == '.') {
				at_stage(2, false);
				point = true;
				if (*p == '*') {
					p++;
					prec = (int)src.take(arg::INT, true).i;
					// A negative precision counts as none, as in C.
					if (prec < 0) {
						point = false;
						prec = 1;
					}
				} else {
					prec = decimal();
				}
			} else if (strchr("hlLztj", ch)) {
				at_stage(3, true);
				length += ch;
				lflags = ch == 'h'		  ? lflags - 1
					 : ch == 'l' || ch == 'L' ? lflags + 1
					 : ch == 'j'		  ? 2
								  : 1;
			} else {
				break;
			}
		}
		if (plus && space_last)
			mark(ROW_PLUS_SPACE);

		static const char *const c_lengths[] = {"", "hh", "h", "l", "ll", "j", "z", "t"};
		bool c_length =
			std::find(std::begin(c_lengths), std::end(c_lengths), length) != std::end(c_lengths);
		bool in_range = lflags >= -2 && lflags <= 2;
		auto echo = [&] {
			mark(ROW_ECHO);
			out.append(from, p);
		};

		std::string text;
		bool number = false;
		int base = 10;
		unsigned long long u = 0;
		switch (ch) {
		case '%':
			if (p - from != 2)
				mark(ROW_PCT);
			out += '%';
			return true;
		case 'd':
		case 'i': {
			if (!in_range)
				return echo(), true;
			long long v = src.take(lflags == 2 ? arg::LL : arg::INT).i;
			if (!c_length)
				mark(ROW_LENGTH);
			if ((length == "hh" && v != (signed char)v) || (length == "h" && v != (short)v))
				mark(ROW_NARROW);
			if (alt)
				mark(ROW_ALT_IGNORED);
			if (v < 0) {
				u = 0ull - (unsigned long long)v;
				prefix = "-";
			} else {
				u = (unsigned long long)v;
			}
			number = true;
			break;
		}
		case 'u':
		case 'o':
		case 'x':
		case 'X': {
			if (!in_range)
				return echo(), true;
			base = ch == 'u' ? 10 : ch == 'o' ? 8 : 16;
			long long v = src.take(lflags == 2 ? arg::LL : arg::INT).i;
			u = lflags < 0	 ? (unsigned long long)v
			    : lflags < 2 ? (unsigned int)v
					 : (unsigned long long)v;
			if (!c_length)
				mark(ROW_LENGTH);
			if ((length == "hh" && (v < 0 || v > 255)) || (length == "h" && (v < 0 || v > 65535)))
				mark(ROW_NARROW);
			if (base == 16 && alt) {
				prefix = ch == 'x' ? "0x" : "0X";
				if (!u)
					mark(ROW_ALT_X0);
			} else if (!prefix.empty()) {
				mark(ROW_PREFIX);
			}
			if (alt && ch == 'u')
				mark(ROW_ALT_IGNORED);
			if (alt && base == 8 && point)
				mark(ROW_ALT_O);
			number = true;
			break;
		}
		case 'p': {
			mark(ROW_P);
			u = (u32)src.take(arg::PTR).i;
			if (u) {
				base = 16;
				prec = 8;
				prefix = "0x";
				number = true;
			} else {
				text = "(nil)";
			}
			break;
		}
		case 'c': text = (char)src.take(arg::INT).i; break;
		case 's': {
			const char *s = src.take(arg::STR).s;
			if (!s) {
				mark(ROW_S_NULL);
				s = "(null)";
			}
			text = s;
			if (point && (size_t)prec < text.size())
				text.resize(prec);
			break;
		}
		case 'n': {
			if (!in_range)
				return echo(), true;
			static const int bytes[] = {1, 2, 4, 4, 8};
			const arg &a = src.take(arg::NPTR, false, bytes[lflags + 2]);
			stores.push_back({(int)a.i, a.bytes, out.size()});
			if (!c_length)
				mark(ROW_LENGTH);
			if (p - from - (long)length.size() != 2)
				mark(ROW_N_FIELD);
			return true;
		}
		case 'a':
		case 'A':
		case 'e':
		case 'E':
		case 'f':
		case 'g':
		case 'G':
			if (lflags != 0 && lflags != 1)
				return echo(), true;
			mark(ROW_FLOAT);
			src.take(arg::DBL);
			return true;
		default: return echo(), true;
		}

		if (!number) {
			// Text: c, s and null p.
			if (ch == 'c' || ch == 's') {
				if (length == "l")
					mark(ROW_WIDE);
				else if (!length.empty())
					mark(ROW_LENGTH);
				if (alt)
					mark(ROW_ALT_IGNORED);
				if (!prefix.empty())
					mark(ROW_PREFIX);
				if (zeropad)
					mark(ROW_ZERO_TEXT);
			}
			prec = (int)text.size();
		} else {
			text = digits(u, base, ch == 'X');
			if (prec < (int)text.size())
				prec = (int)text.size();
		}
		if (zeropad && width - (int)prefix.size() > prec) {
			if (number && point && ch != 'p')
				mark(ROW_ZERO_PREC);
			prec = width - (int)prefix.size();
		} else if (alt && number && base == 8 && u) {
			prec++;
		}
		layout(text, prefix, width, prec);
		return true;
	}
};

// A random format: literal text and conversions, most in C order, some
// with their parts shuffled or repeated, a few cut off at the end.
std::string random_format(std::mt19937_64 &rng)
{
	auto one = [&](const char *set) { return set[rng() % strlen(set)]; };
	auto number = [&](int lo, int hi) { return std::to_string(lo + (int)(rng() % (hi - lo + 1))); };
	auto width = [&] { return rng() % 8 == 0 ? std::string("*") : number(1, rng() % 16 ? 25 : 200); };
	auto precision = [&] {
		switch (rng() % 4) {
		case 0: return std::string(".");
		case 1: return std::string(".*");
		case 2: return "." + std::string(rng() % 4 ? 0 : 1, '0') + number(0, 25);
		default: return "." + number(0, rng() % 16 ? 12 : 60);
		}
	};
	static const char *const lengths[] = {"hh", "h", "l", "ll", "j", "z", "t", "L"};
	auto conversion = [&] {
		switch (rng() % 16) {
		case 0: return one("aAeEfgG");
		case 1: return one("FqkbmwyCSZ!&~|");
		case 2: return '%';
		default: return one("diouxXcsnpdiuxs");
		}
	};
	auto body = [&] {
		std::string b;
		if (rng() % 7) {
			for (int k = (int)(rng() % 4); k > 0; k--)
				b += one("#-0 +");
			if (rng() % 2)
				b += width();
			if (rng() % 5 < 2)
				b += precision();
			if (rng() % 3 == 0)
				b += lengths[rng() % std::size(lengths)];
		} else {
			// Digits straight after digits would make one huge number.
			auto after_digit = [&] { return !b.empty() && isdigit((unsigned char)b.back()); };
			for (int k = 1 + (int)(rng() % 6); k > 0; k--) {
				switch (rng() % 4) {
				case 0: b += one("#-0 +"); break;
				case 1: b += after_digit() ? std::string("*") : width(); break;
				case 2: b += precision(); break;
				default: b += one("hlLztj"); break;
				}
			}
		}
		return b;
	};

	std::string f;
	for (int k = (int)(rng() % 6); k > 0; k--) {
		if (rng() % 3 == 0) {
			for (int c = 1 + (int)(rng() % 5); c > 0; c--)
				f += rng() % 12 ? (char)(' ' + 1 + rng() % 94) : '\n';
			if (f.back() == '%')
				f.back() = '=';
		} else {
			f += '%' + body() + conversion();
		}
	}
	if (rng() % 32 == 0)
		f += '%' + body();
	return f;
}

struct counters {
	unsigned long long executions = 0, formats = 0, host_compared = 0, mismatches = 0;
	unsigned long long rows[N_ROWS] = {};
};

struct fuzz_case {
	unsigned long long seed, index; // format `index` of seed `seed`'s run
	std::string fmt;
	model m;
	std::vector<unsigned char> block; // the arguments as the stack holds them
	alignas(8) unsigned char slots[N_SLOTS][8];

	// The argument block on i386: every argument in 4-byte steps, 64-bit
	// ones in two.
	void build_block(const std::vector<arg> &args)
	{
		auto put = [&](const void *v, size_t n) {
			block.insert(block.end(), (const unsigned char *)v, (const unsigned char *)v + n);
		};
		for (const arg &a : args) {
			int i = (int)a.i;
			u32 p = (u32)a.i;
			const void *q = a.kind == arg::NPTR ? (const void *)slots[a.i] : a.s;
			switch (a.kind) {
			case arg::INT: put(&i, 4); break;
			case arg::LL: put(&a.i, 8); break;
			case arg::DBL: put(&a.d, 8); break;
			case arg::PTR: put(&p, 4); break;
			case arg::STR:
			case arg::NPTR: put(&q, 4); break;
			}
		}
	}

	// A fresh va_list over the block. The block is a heap vector of exactly
	// the arguments' size: reading one too many is an ASan report.
	va_list args()
	{
		static_assert(sizeof(va_list) == sizeof(char *), "i386 va_list is a pointer");
		char *p = block.empty() ? nullptr : (char *)block.data();
		va_list ap;
		memcpy(&ap, &p, sizeof p);
		return ap;
	}

	std::string describe() const
	{
		std::string d = "seed " + std::to_string(seed) + " format " + std::to_string(index) +
				" (Q7_FUZZ_SEED=" + std::to_string(seed) +
				" Q7_FUZZ_COUNT=" + std::to_string(index + 1) + "), format \"" +
				fuzz::escape(fmt) + "\", arguments:";
		for (const arg &a : m.src.args) {
			char b[96];
			switch (a.kind) {
			case arg::INT: snprintf(b, sizeof b, " int %d", (int)a.i); break;
			case arg::LL: snprintf(b, sizeof b, " ll %lld", a.i); break;
			case arg::DBL: snprintf(b, sizeof b, " double %g", a.d); break;
			case arg::PTR: snprintf(b, sizeof b, " ptr 0x%x", (u32)a.i); break;
			case arg::STR:
				snprintf(b, sizeof b, a.s ? " \"%s\"" : " (null string)",
					 a.s ? fuzz::escape(a.s).c_str() : "");
				break;
			case arg::NPTR: snprintf(b, sizeof b, " count cell of %d bytes", a.bytes); break;
			}
			d += b;
		}
		return d;
	}

	// The count cells after a run: exactly the expected bytes stored, the
	// rest of each cell untouched.
	std::string stores_fault() const
	{
		unsigned char want[N_SLOTS][8];
		memset(want, GUARD, sizeof want);
		for (const n_store &s : m.stores)
			for (int b = 0; b < s.bytes; b++)
				want[s.slot][b] = (unsigned char)(s.value >> (8 * b));
		for (int i = 0; i < N_SLOTS; i++)
			if (memcmp(want[i], slots[i], 8))
				return "count cell " + std::to_string(i) + " holds " +
				       fuzz::hex(slots[i], 8) + ", expected " + fuzz::hex(want[i], 8);
		return "";
	}
};

struct format_fuzz : ::testing::Test {
	counters n;

	void fail(const fuzz_case &c, const std::string &what)
	{
		if (++n.mismatches <= 10)
			ADD_FAILURE() << what << "\n  " << c.describe();
	}

	// Memory mode with limit `limit`: the return value, the bytes stored,
	// the terminator, and nothing written past it.
	void memory(fuzz_case &c, size_t limit)
	{
		const std::string &want = c.m.out;
		size_t stored = limit == NO_LIMIT ? want.size() : std::min(limit, want.size());
		std::vector<unsigned char> buf(stored + 1 + GUARD_BYTES, GUARD);
		memset(c.slots, GUARD, sizeof c.slots);
		int r = q7c::format_string((char *)buf.data(), nullptr, false, limit, c.fmt.c_str(),
					   c.args());
		n.executions++;
		std::string lim = limit == NO_LIMIT ? "none" : std::to_string(limit);
		if (r != (int)want.size())
			return fail(c, "memory mode, limit " + lim + ": returned " + std::to_string(r) +
					       ", expected " + std::to_string(want.size()));
		if (memcmp(buf.data(), want.data(), stored) || buf[stored] != 0)
			return fail(c, "memory mode, limit " + lim + ": stored \"" +
					       fuzz::escape(std::string((char *)buf.data(), stored + 1)) +
					       "\", expected \"" + fuzz::escape(want.substr(0, stored)) +
					       "\" and a null");
		for (size_t i = stored + 1; i < buf.size(); i++)
			if (buf[i] != GUARD)
				return fail(c, "memory mode, limit " + lim + ": byte " + std::to_string(i) +
						       " written, beyond the limit and its null");
		std::string f = c.stores_fault();
		if (!f.empty())
			fail(c, "memory mode, limit " + lim + ": " + f);
	}

	// Measured into no buffer, as a call that sizes its buffer first: the
	// same count and count stores, and no store through the null (which
	// would end the run).
	void measured(fuzz_case &c, size_t limit)
	{
		memset(c.slots, GUARD, sizeof c.slots);
		int r = q7c::format_string(nullptr, nullptr, false, limit, c.fmt.c_str(), c.args());
		n.executions++;
		std::string lim = limit == NO_LIMIT ? "none" : std::to_string(limit);
		if (r != (int)c.m.out.size())
			return fail(c, "null buffer, limit " + lim + ": returned " + std::to_string(r));
		std::string f = c.stores_fault();
		if (!f.empty())
			fail(c, "null buffer, limit " + lim + ": " + f);
	}

	void stream(fuzz_case &c)
	{
		size_t before = sim::console().size();
		memset(c.slots, GUARD, sizeof c.slots);
		int r = q7c::q7c_vfprintf(q7c::q7c_stdout, c.fmt.c_str(), c.args());
		n.executions++;
		std::string got = sim::console().substr(before);
		if (r != (int)c.m.out.size() || got != sim::wire(c.m.out))
			return fail(c, "stream mode: returned " + std::to_string(r) + " with \"" +
					       fuzz::escape(got) + "\", expected " +
					       std::to_string(c.m.out.size()) + " with \"" +
					       fuzz::escape(sim::wire(c.m.out)) + "\"");
		std::string f = c.stores_fault();
		if (!f.empty())
			fail(c, "stream mode: " + f);
	}

	// The host C library on the same format and arguments: it must agree
	// with the model wherever the standard defines the result.
	void host(fuzz_case &c)
	{
		std::vector<char> buf(c.m.out.size() + 1 + GUARD_BYTES);
		memset(c.slots, GUARD, sizeof c.slots);
		int r = vsnprintf(buf.data(), buf.size(), c.fmt.c_str(), c.args());
		n.host_compared++;
		if (r != (int)c.m.out.size() || memcmp(buf.data(), c.m.out.data(), c.m.out.size()))
			return fail(c, "host vsnprintf gives \"" +
					       fuzz::escape(std::string(buf.data(), std::max(r, 0))) +
					       "\", the model \"" + fuzz::escape(c.m.out) +
					       "\" (a deviation missing from the table?)");
		std::string f = c.stores_fault();
		if (!f.empty())
			fail(c, "host vsnprintf: " + f);
	}

	void one(std::mt19937_64 &rng, unsigned long long seed, unsigned long long index)
	{
		arg_source src{rng, {}};
		fuzz_case c{seed, index, random_format(rng), model{src}, {}, {}};
		c.m.run(c.fmt.c_str());
		c.build_block(src.args);
		n.formats++;
		for (int r = 0; r < N_ROWS; r++)
			n.rows[r] += (c.m.rows >> r) & 1;

		size_t len = c.m.out.size();
		const size_t limits[] = {0,	  1, (size_t)(2 + rng() % 7), len, len ? len - 1 : len + 1,
					 NO_LIMIT};
		for (size_t limit : limits)
			memory(c, limit);
		// Each limit in turn, without a draw that would change the formats.
		measured(c, limits[index % std::size(limits)]);
		stream(c);
		if (!c.m.rows)
			host(c);
	}
};

TEST_F(format_fuzz, engine_agrees_with_model_and_host)
{
	const std::vector<uint64_t> seeds = seeded::seeds(1, 8);
	const unsigned long long count = seeded::steps(18750);
	for (uint64_t seed : seeds) {
		std::mt19937_64 rng(seed);
		sim::reset();
		for (unsigned long long i = 0; i < count && n.mismatches < 100; i++) {
			// The console keeps every byte since reset; keep it short.
			if (i % 256 == 255)
				sim::reset();
			one(rng, seed, i);
		}
	}

	printf("formatter: %llu executions over %llu formats (%llu per seed, %zu seeds from %llu), "
	       "%llu also compared with the host's vsnprintf, %llu mismatches\n",
	       n.executions, n.formats, count, seeds.size(), (unsigned long long)seeds[0], n.host_compared,
	       n.mismatches);
	printf("formats touching each deviation from C:\n");
	for (int r = 0; r < N_ROWS; r++)
		printf("  %8llu  %s\n", n.rows[r], row_text[r]);

	EXPECT_EQ(n.mismatches, 0u);
	// A default-sized run must reach every row and the host comparison.
	if (count * seeds.size() >= 10000) {
		for (int r = 0; r < N_ROWS; r++)
			EXPECT_GT(n.rows[r], 0u) << "never exercised: " << row_text[r];
		EXPECT_GT(n.host_compared, n.formats / 10);
	}
}

} // namespace
