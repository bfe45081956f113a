// stdlib's conversions, arithmetic, sorting, searching and random numbers
// against the host's C library: every case of strto*'s syntax from a table,
// then random texts and values.
//
// The random runs take seeds 1 to 3; a step is one text converted by every
// strto* function, or one pair of values through abs and div (Q7_FUZZ_COUNT
// steps per seed, Q7_FUZZ_SEED one seed alone; see seeded.h).
#include "q7c.h"
#include "seeded.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// One strto* call on both sides: the value, where the number ended (-1:
// endptr not stored) and errno, which starts at a mark that no call may
// leave behind by chance. A base C does not know is EINVAL on both sides,
// but the host then leaves endptr as it was, where ours stores nptr: the
// comparison takes `end` only for the bases C knows.
struct outcome {
	unsigned long long value;
	ptrdiff_t end;
	int error;
	bool operator==(const outcome &o) const
	{
		return value == o.value && error == o.error && (error == EINVAL || end == o.end);
	}
};

constexpr int ERRNO_MARK = 1234;

std::string show(const outcome &o)
{
	return "value " + std::to_string(o.value) + " end " + std::to_string(o.end) + " errno " +
	       std::to_string(o.error);
}

// Each function as a pair: ours, the host's, both seen through one type.
template <class T>
using strto_fn = T (*)(const char *, char **, int);

struct strto_pair {
	const char *name;
	outcome (*ours)(const char *, int);
	outcome (*host)(const char *, int);
};

template <class T, strto_fn<T> f>
outcome call_q7c(const char *s, int base)
{
	char *end = nullptr;
	q7c::q7c_errno = ERRNO_MARK;
	const T v = f(s, &end, base);
	return {(unsigned long long)v, end ? end - s : -1, q7c::q7c_errno};
}

template <class T, strto_fn<T> f>
outcome call_host(const char *s, int base)
{
	char *end = nullptr;
	errno = ERRNO_MARK;
	const T v = f(s, &end, base);
	return {(unsigned long long)v, end ? end - s : -1, errno};
}

#define PAIR(T, name) \
	{ \
#name, call_q7c < T, q7c::q7c_##name>, call_host < T, name> \
	}
const strto_pair strto_all[] = {
	PAIR(long, strtol),
	PAIR(long long, strtoll),
	PAIR(unsigned long, strtoul),
	PAIR(unsigned long long, strtoull),
	// The host's <cinttypes> would meet the runtime's macros (q7c.h); its
	// intmax_t is long long, so strtoll and strtoull are its strtoimax
	// and strtoumax.
	{"strtoimax", call_q7c<intmax_t, q7c::q7c_strtoimax>, call_host<long long, strtoll>},
	{"strtoumax", call_q7c<uintmax_t, q7c::q7c_strtoumax>, call_host<unsigned long long, strtoull>},
};
static_assert(sizeof(intmax_t) == sizeof(long long));
#undef PAIR

// Every part of the syntax: white space, signs, the bases' prefixes and
// digits, no number at all, and each type's limits and one past them.
struct syntax_case {
	const char *text;
	int base;
};
const syntax_case syntax_cases[] = {
	{"", 10},
	{"   ", 10},
	{"+", 10},
	{"-", 0},
	{"  42", 10},
	{" \t\n\v\f\r42", 10},
	{"\xa0"
	 "42",
	 10}, // a no-break space is no space in the C locale
	{"+42", 10},
	{"-42", 10},
	{"42abc", 10},
	{"+-1", 10},
	{"- 1", 10},
	{"0", 0},
	{"-0", 10},
	{"0x", 16},
	{"0x", 0},
	{"0X", 10},
	{"0xg", 16},
	{"0x 1", 0},
	{"-0x", 16},
	{"0x1f", 16},
	{"0X1F", 16},
	{"0x1f", 10},
	{"0x1f", 0},
	{"-0x10", 0},
	{"0x0x1", 16},
	{"017", 0},
	{"017", 10},
	{"08", 0},
	{"09", 8},
	{"0", 8},
	{"777", 8},
	{"101", 2},
	{"12", 2},
	{"zZ", 36},
	{"z", 35},
	{"1", 1},
	{"1", 37},
	{"1", -1},
	{"  12", 99},
	{"2147483647", 10},
	{"2147483648", 10},
	{"-2147483648", 10},
	{"-2147483649", 10},
	{"4294967295", 10},
	{"4294967296", 10},
	{"-4294967295", 10},
	{"-4294967296", 10},
	{"9223372036854775807", 10},
	{"9223372036854775808", 10},
	{"-9223372036854775808", 10},
	{"-9223372036854775809", 10},
	{"18446744073709551615", 10},
	{"18446744073709551616", 10},
	{"-18446744073709551615", 10},
	{"-18446744073709551616", 10},
	{"99999999999999999999999999999xyz", 10},
	{"0x7fffffff", 0},
	{"0x80000000", 0},
	{"-0x80000000", 16},
	{"0xffffffffffffffff", 0},
	{"0x10000000000000000", 0},
	{"1777777777777777777777", 0},
	{"2000000000000000000000", 0},
	{"3w5e11264sgsf", 36},
	{"3w5e11264sgsg", 36},
	{"11111111111111111111111111111111", 2},
	{"100000000000000000000000000000000", 2},
	{"1e5", 10},
	{"12\xb3", 10},
};

TEST(strto, every_case_of_the_syntax_as_the_host_converts_it)
{
	for (const syntax_case &c : syntax_cases)
		for (const strto_pair &f : strto_all) {
			const outcome ours = f.ours(c.text, c.base), host = f.host(c.text, c.base);
			EXPECT_EQ(ours, host) << f.name << "(\"" << c.text << "\", " << c.base << "): ours "
					      << show(ours) << ", the host's " << show(host);
		}
}

TEST(strto, a_base_c_does_not_know_is_einval_with_no_number)
{
	for (int base : {-1, 1, 37, 100}) {
		const char *s = " 12";
		char *end = nullptr;
		q7c::q7c_errno = 0;
		EXPECT_EQ(q7c::q7c_strtol(s, &end, base), 0);
		EXPECT_EQ(q7c::q7c_errno, EINVAL);
		EXPECT_EQ(end, s) << "base " << base;
	}
}

TEST(strto, a_null_endptr_is_not_stored_through)
{
	q7c::q7c_errno = 0;
	EXPECT_EQ(q7c::q7c_strtol("-99999999999", nullptr, 10), LONG_MIN);
	EXPECT_EQ(q7c::q7c_errno, ERANGE);
	EXPECT_EQ(q7c::q7c_strtoull("junk", nullptr, 0), 0u);
	EXPECT_EQ(q7c::q7c_strtoul("1", nullptr, 1), 0u);
}

// Random texts put together from the syntax's parts, with digits of every
// base and characters that end a number, in random bases.
std::string random_number_text(std::mt19937 &rng)
{
	static const char *const spaces[] = {"", "", " ", "\t", "  \n", "\v\f\r"};
	static const char *const signs[] = {"", "", "+", "-", "+-"};
	static const char *const prefixes[] = {"", "", "", "0", "0x", "0X", "00x", "x"};
	static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFXYZ .-+_\x80\xff";
	auto pick = [&](auto &table) { return table[rng() % std::size(table)]; };
	std::string s = std::string(pick(spaces)) + pick(signs) + pick(prefixes);
	// Mostly lengths about the types' widths in each base, some far longer.
	const size_t len = rng() % 8 == 0 ? rng() % 80 : rng() % 24;
	for (size_t i = 0; i < len; i++)
		s += rng() % 4 ? digits[rng() % 16] : digits[rng() % (sizeof digits - 1)];
	return s;
}

TEST(strto, random_texts_as_the_host_converts_them)
{
	const int bases[] = {0, 0, 0, 10, 10, 16, 16, 8, 2, 36};
	for (uint64_t seed : seeded::seeds(1, 3)) {
		std::mt19937 rng((unsigned)seed);
		const uint64_t steps = seeded::steps(20000);
		for (uint64_t step = 0; step < steps; step++) {
			const std::string s = random_number_text(rng);
			const int base = rng() % 4 ? bases[rng() % std::size(bases)] : (int)(rng() % 38);
			for (const strto_pair &f : strto_all) {
				const outcome ours = f.ours(s.c_str(), base), host = f.host(s.c_str(), base);
				ASSERT_EQ(ours, host) << "seed " << seed << " step " << step << ": " << f.name
						      << "(\"" << s << "\", " << base << "): ours "
						      << show(ours) << ", the host's " << show(host);
			}
		}
	}
}

// The ato* functions are strtol's in base 10, for values in their type's
// range (beyond it they are undefined).
TEST(ato, decimal_values_in_range_as_the_host_reads_them)
{
	const char *const texts[] = {
		"0",  "  -17xyz", "+2147483647",	 "-2147483648",		"0x1f", "017", "",
		"  ", "- 5",	  "9223372036854775807", "-9223372036854775808"};
	for (const char *s : texts) {
		const long long v = strtoll(s, nullptr, 10);
		if (v >= INT_MIN && v <= INT_MAX) {
			EXPECT_EQ(q7c::q7c_atoi(s), atoi(s)) << s;
			EXPECT_EQ(q7c::q7c_atol(s), atol(s)) << s;
		}
		EXPECT_EQ(q7c::q7c_atoll(s), atoll(s)) << s;
	}
}

// Values for abs and div: random ones of every magnitude, with the extremes.
template <class T>
T random_value(std::mt19937_64 &rng)
{
	static const T edges[] = {0,
				  1,
				  -1,
				  2,
				  -2,
				  7,
				  -7,
				  std::numeric_limits<T>::max(),
				  std::numeric_limits<T>::min(),
				  std::numeric_limits<T>::min() + 1};
	if (rng() % 4 == 0)
		return edges[rng() % std::size(edges)];
	const int bits = (int)(rng() % (8 * sizeof(T)));
	return (T)(rng() >> (63 - bits));
}

template <class T, class R, class HostR>
void same_arithmetic(T (*our_abs)(T), T (*host_abs)(T), R (*our_div)(T, T), HostR (*host_div)(T, T))
{
	for (uint64_t seed : seeded::seeds(1, 3)) {
		std::mt19937_64 rng(seed);
		const uint64_t steps = seeded::steps(20000);
		for (uint64_t step = 0; step < steps; step++) {
			const T x = random_value<T>(rng), y = random_value<T>(rng);
			if (x != std::numeric_limits<T>::min()) {
				ASSERT_EQ(our_abs(x), host_abs(x)) << "seed " << seed << ": abs of " << x;
			}
			// A zero divisor, and the one quotient out of range, are undefined.
			if (y == 0 || (y == -1 && x == std::numeric_limits<T>::min()))
				continue;
			const R ours = our_div(x, y);
			const HostR host = host_div(x, y);
			ASSERT_EQ(ours.quot, host.quot) << "seed " << seed << ": " << x << " / " << y;
			ASSERT_EQ(ours.rem, host.rem) << "seed " << seed << ": " << x << " % " << y;
		}
	}
}

TEST(arithmetic, abs_and_div_of_random_values_as_the_host_computes_them)
{
	same_arithmetic<int>(q7c::q7c_abs, abs, q7c::q7c_div, div);
	same_arithmetic<long>(q7c::q7c_labs, labs, q7c::q7c_ldiv, ldiv);
	same_arithmetic<long long>(q7c::q7c_llabs, llabs, q7c::q7c_lldiv, lldiv);
	same_arithmetic<long long>(q7c::q7c_imaxabs, llabs, q7c::q7c_imaxdiv, lldiv); // as strtoimax above
}

// Sorting: elements of several sizes and alignments (each of qsort's three
// ways to exchange them), in arrangements that stress a quicksort: random
// with few distinct keys, distinct keys, sorted, sorted but for one key in
// 50, reversed, all equal, an organ pipe. Each element is a key and a payload of its index: the keys
// must come out in order, every element exactly once (qsort need not keep
// equal keys in order), and sorted on the whole element the bytes must be
// exactly those of the host's qsort.
enum class arrangement { few_keys, distinct, sorted, nearly_sorted, reversed, equal, organ_pipe };

struct shape {
	size_t size;   // bytes an element; the key is the first byte or word
	size_t offset; // of the array from an 8-byte boundary
};
const shape shapes[] = {{4, 0}, {4, 1}, {1, 0}, {3, 0}, {8, 0}, {12, 4}, {6, 2}};

size_t key_bytes(size_t size)
{
	return size >= 4 ? 4 : 1;
}

// The key of an element, of its first key_bytes(size) bytes, big-endian so
// that comparing bytes compares keys.
unsigned key_at(const unsigned char *e, size_t size)
{
	unsigned k = 0;
	for (size_t i = 0; i < key_bytes(size); i++)
		k = k << 8 | e[i];
	return k;
}

size_t element_size; // the comparators' element size, set before each sort
long comparisons;

int by_key(const void *a, const void *b)
{
	comparisons++;
	const unsigned x = key_at((const unsigned char *)a, element_size),
		       y = key_at((const unsigned char *)b, element_size);
	return (x > y) - (x < y);
}

int by_bytes(const void *a, const void *b)
{
	comparisons++;
	return memcmp(a, b, element_size);
}

std::vector<unsigned char> make_elements(size_t n, size_t size, arrangement how, std::mt19937 &rng)
{
	std::vector<unsigned char> v(n * size);
	const unsigned key_max = key_bytes(size) == 4 ? 0xffffffffu : 0xffu;
	for (size_t i = 0; i < n; i++) {
		unsigned k = 0;
		switch (how) {
		case arrangement::few_keys: k = rng() % 5; break;
		case arrangement::distinct: k = rng() & key_max; break;
		case arrangement::sorted: k = (unsigned)i; break;
		case arrangement::nearly_sorted: k = i % 50 == 17 ? rng() : (unsigned)i; break;
		case arrangement::reversed: k = (unsigned)(n - i); break;
		case arrangement::equal: k = 7; break;
		case arrangement::organ_pipe: k = (unsigned)std::min(i, n - i); break;
		}
		k &= key_max;
		unsigned char *e = &v[i * size];
		for (size_t b = 0; b < key_bytes(size); b++)
			e[b] = (unsigned char)(k >> (8 * (key_bytes(size) - 1 - b)));
		for (size_t b = key_bytes(size); b < size; b++)
			e[b] = (unsigned char)(i >> (8 * ((b - key_bytes(size)) % 4)));
	}
	return v;
}

// The elements of an array as a sorted list of byte strings: equal for two
// arrays that hold the same elements in any order.
std::vector<std::string> as_multiset(const unsigned char *p, size_t n, size_t size)
{
	std::vector<std::string> m;
	for (size_t i = 0; i < n; i++)
		m.emplace_back((const char *)p + i * size, size);
	std::sort(m.begin(), m.end());
	return m;
}

TEST(qsort, every_arrangement_size_and_alignment)
{
	const size_t counts[] = {0, 1, 2, 3, 7, 8, 9, 10, 31, 100, 1000, 4000};
	const arrangement arrangements[] = {arrangement::few_keys, arrangement::distinct,
					    arrangement::sorted,   arrangement::reversed,
					    arrangement::equal,	   arrangement::organ_pipe};
	std::mt19937 rng(1);
	for (const shape &sh : shapes)
		for (size_t n : counts)
			for (arrangement how : arrangements) {
				const std::vector<unsigned char> original =
					make_elements(n, sh.size, how, rng);
				const std::string what = "size " + std::to_string(sh.size) + " at +" +
							 std::to_string(sh.offset) + ", " +
							 std::to_string(n) + " elements, arrangement " +
							 std::to_string((int)how);
				alignas(8) static unsigned char area[8 + 4000 * 12 + 8];
				unsigned char *a = area + sh.offset;
				element_size = sh.size;

				// By key: ordered, and the same elements.
				std::copy(original.begin(), original.end(), a);
				a[n * sh.size] = 0x5a; // the byte after the array stays as it was
				q7c::q7c_qsort(a, n, sh.size, by_key);
				for (size_t i = 1; i < n; i++)
					ASSERT_LE(key_at(a + (i - 1) * sh.size, sh.size),
						  key_at(a + i * sh.size, sh.size))
						<< what << ": element " << i;
				ASSERT_EQ(as_multiset(a, n, sh.size),
					  as_multiset(original.data(), n, sh.size))
					<< what;
				ASSERT_EQ(a[n * sh.size], 0x5a) << what;

				// By the whole element: the host's bytes exactly.
				std::vector<unsigned char> host = original;
				qsort(host.data(), n, sh.size, by_bytes);
				std::copy(original.begin(), original.end(), a);
				q7c::q7c_qsort(a, n, sh.size, by_bytes);
				ASSERT_TRUE(std::equal(host.begin(), host.end(), a)) << what;
			}
}

// An adversary that decides each key only when the sort first compares it,
// always so as to make the sort's pivot a bad one: a quicksort alone would
// take about n^2 / 4 comparisons here. The fallback to heapsort must keep
// the count near n log n.
std::vector<int> adversary_key;
int adversary_gas, adversary_solid, adversary_candidate;

int adversary(const void *a, const void *b)
{
	comparisons++;
	const int x = *(const int *)a, y = *(const int *)b;
	auto freeze = [](int i) { adversary_key[i] = adversary_solid++; };
	if (adversary_key[x] == adversary_gas && adversary_key[y] == adversary_gas)
		freeze(x == adversary_candidate ? x : y);
	if (adversary_key[x] == adversary_gas)
		adversary_candidate = x;
	else if (adversary_key[y] == adversary_gas)
		adversary_candidate = y;
	return (adversary_key[x] > adversary_key[y]) - (adversary_key[x] < adversary_key[y]);
}

TEST(qsort, an_adversary_gets_no_more_than_n_log_n_comparisons)
{
	const int n = 4000;
	adversary_key.assign(n, n);
	adversary_gas = n;
	adversary_solid = 0;
	adversary_candidate = 0;
	std::vector<int> v(n);
	for (int i = 0; i < n; i++)
		v[i] = i;
	comparisons = 0;
	q7c::q7c_qsort(v.data(), n, sizeof(int), adversary);
	for (int i = 1; i < n; i++)
		ASSERT_LE(adversary_key[v[i - 1]], adversary_key[v[i]]) << "element " << i;
	const double bound = 8.0 * n * std::log2(n);
	EXPECT_LT(comparisons, (long)bound) << "n^2 / 4 would be " << (long)n * n / 4;
}

int by_int(const void *a, const void *b)
{
	const int x = *(const int *)a, y = *(const int *)b;
	return (x > y) - (x < y);
}

// bsearch over sorted arrays with runs of equal keys: it finds an element
// with the key exactly when one is there.
TEST(bsearch, finds_a_key_exactly_when_the_array_holds_it)
{
	std::mt19937 rng(2);
	for (size_t n = 0; n <= 40; n++)
		for (int round = 0; round < 20; round++) {
			std::vector<int> v(n);
			for (int &x : v)
				x = (int)(rng() % (2 * n + 1)) - (int)n;
			std::sort(v.begin(), v.end());
			for (int key = -(int)n - 1; key <= (int)n + 1; key++) {
				const void *ours = q7c::q7c_bsearch(&key, v.data(), n, sizeof(int), by_int);
				const bool there = std::binary_search(v.begin(), v.end(), key);
				ASSERT_EQ(ours != nullptr, there) << n << " elements, key " << key;
				if (ours) {
					const int *p = (const int *)ours;
					ASSERT_TRUE(p >= v.data() && p < v.data() + n && *p == key)
						<< n << " elements, key " << key;
				}
			}
		}
}

// Each test runs in a process of its own, so this rand is the first.
TEST(rand, before_any_srand_it_is_the_sequence_of_srand_1)
{
	std::vector<int> first(100);
	for (int &x : first)
		x = q7c::q7c_rand();
	q7c::q7c_srand(1);
	for (int i = 0; i < 100; i++)
		ASSERT_EQ(q7c::q7c_rand(), first[i]) << "call " << i;
}

TEST(rand, a_seed_repeats_its_sequence_within_zero_to_rand_max)
{
	EXPECT_GE(q7c::rand_max, 32767);
	std::vector<int> seq[2];
	for (unsigned seed : {7u, 8u, 7u}) {
		q7c::q7c_srand(seed);
		std::vector<int> s(1000);
		for (int &x : s) {
			x = q7c::q7c_rand();
			ASSERT_TRUE(x >= 0 && x <= q7c::rand_max) << x;
		}
		if (seed == 7 && !seq[0].empty())
			EXPECT_EQ(s, seq[0]);
		else
			seq[seed - 7] = s;
	}
	EXPECT_NE(seq[0], seq[1]);
	// Every value of the range comes up in a long enough run.
	q7c::q7c_srand(3);
	std::vector<bool> seen(q7c::rand_max + 1);
	for (int i = 0; i < 40 * (q7c::rand_max + 1); i++)
		seen[q7c::q7c_rand()] = true;
	EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0);
}

} // namespace
