/* A small program written in C, as a user would write one: it reads a
 * stock list from text (names, counts in any base, prices), sorts it by
 * name and by value, looks items up, and prints a report, with the C
 * runtime's string, ctype, stdlib, inttypes and printf functions. Then it
 * sorts and searches random numbers. It judges itself with verdict.h. */
/* The board's build defines NDEBUG, as release builds do: this program
 * keeps its asserts. */
#undef NDEBUG
#include <assert.h>
#include <ctype.h>
#include <errno.h>
#include <inttypes.h>
#include <limits.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <verdict.h>
#include <int_widths.h>

/* One line per item: its name, the count (decimal, or 0x hex, or 0 octal:
 * strtol in base 0 reads each) and the price in cents. Blank lines and
 * lines that start with '#' are skipped. */
static const char stock_text[] = "# name   count  cents\n"
				 "  widget   12     250\n"
				 "\tgear     0x1f   1999\n"
				 "\n"
				 "bolt     0755   5\n"
				 "nut      +40    3\n"
				 "spring   -0     120\n"
				 "axle     7      123456\n";

struct item {
	char name[12];
	long count;
	unsigned long cents;
};

static struct item items[16];
static size_t item_count;

/* The text's lines into items; returns the line number of the first bad
 * line, or 0. */
static int parse_stock(const char *text)
{
	int line = 0;
	for (const char *p = text; *p;) {
		line++;
		const char *end = strchr(p, '\n');
		const char *next = end ? end + 1 : p + strlen(p);
		while (p < next && isblank((unsigned char)*p))
			p++;
		if (*p == '#' || *p == '\n' || p == next) {
			p = next;
			continue;
		}
		struct item *it = &items[item_count];
		size_t n = 0;
		while (isalpha((unsigned char)*p) && n < sizeof it->name - 1)
			it->name[n++] = (char)toupper((unsigned char)*p++);
		it->name[n] = '\0';
		char *after;
		errno = 0;
		it->count = strtol(p, &after, 0);
		if (after == p || errno)
			return line;
		p = after;
		it->cents = strtoul(p, &after, 10);
		if (after == p || errno)
			return line;
		item_count++;
		p = next;
	}
	return 0;
}

static int by_name(const void *a, const void *b)
{
	return strcmp(((const struct item *)a)->name, ((const struct item *)b)->name);
}

/* Largest stock value first; equal values by name. */
static int by_value(const void *a, const void *b)
{
	const struct item *x = a, *y = b;
	const unsigned long long vx = (unsigned long long)x->count * x->cents;
	const unsigned long long vy = (unsigned long long)y->count * y->cents;
	if (vx != vy)
		return vx < vy ? 1 : -1;
	return strcmp(x->name, y->name);
}

static int name_key(const void *key, const void *element)
{
	return strcmp(key, ((const struct item *)element)->name);
}

static bool sorted_by(int (*cmp)(const void *, const void *))
{
	for (size_t i = 1; i < item_count; i++)
		if (cmp(&items[i - 1], &items[i]) > 0)
			return false;
	return true;
}

/* Cents as dollars and cents, "1234.56". */
static int money(char *buf, size_t size, unsigned long long cents)
{
	const lldiv_t d = lldiv((long long)cents, 100);
	return snprintf(buf, size, "%lld.%02lld", d.quot, d.rem);
}

static int by_int(const void *a, const void *b)
{
	const int x = *(const int *)a, y = *(const int *)b;
	return (x > y) - (x < y);
}

/* Each width's minimum through its d and i format macros and its maximum
 * through u, o, x and X, read back: how many of the widths print both
 * right. -Wformat checks each macro against its type as the board has it. */
static int widths_right(void)
{
	int right = 0;
	char text[160];
#define CHECK(w, S, U) \
	{ \
		const S min = (S)((uintmax_t)1 << (sizeof(S) * 8 - 1)); \
		const U max = (U)-1; \
		snprintf(text, sizeof text, \
			 "%" PRId##w " %" PRIi##w " %" PRIu##w " %" PRIo##w " %" PRIx##w " %" PRIX##w, min, \
			 min, max, max, max, max); \
		char *p = text; \
		const intmax_t d = strtoimax(p, &p, 10), i = strtoimax(p, &p, 10); \
		const uintmax_t u = strtoumax(p, &p, 10), o = strtoumax(p, &p, 8); \
		const uintmax_t x = strtoumax(p, &p, 16), big_x = strtoumax(p, &p, 16); \
		if (d == min && i == min && u == max && o == max && x == max && big_x == max && *p == '\0') \
			right++; \
	}
	INT_WIDTHS(CHECK)
#undef CHECK
	return right;
}

static int numbers[1000];

int main(int argc, char **argv)
{
	struct verdicts v = {"CPROG", 0};
	puts("CPROG: a stock list, sorted, searched and reported.");

	const int bad = parse_stock(stock_text);
	verdict_check(&v, bad == 0 && item_count == 6, "parsed %u items from the text (first bad line %d)",
		      (unsigned)item_count, bad);
	verdict_check(&v,
		      items[1].count == 31 && items[2].count == 493 && items[3].count == 40 &&
			      items[4].count == 0,
		      "counts in hex, octal, with a plus and a minus zero: %ld %ld %ld %ld", items[1].count,
		      items[2].count, items[3].count, items[4].count);

	qsort(items, item_count, sizeof items[0], by_name);
	verdict_check(&v, sorted_by(by_name) && strcmp(items[0].name, "AXLE") == 0,
		      "sorted by name: %s first, %s last", items[0].name, items[item_count - 1].name);
	const struct item *gear = bsearch("GEAR", items, item_count, sizeof items[0], name_key);
	const struct item *cog = bsearch("COG", items, item_count, sizeof items[0], name_key);
	verdict_check(&v, gear && gear->cents == 1999 && !cog, "found GEAR at %d cents, no COG",
		      gear ? (int)gear->cents : -1);

	qsort(items, item_count, sizeof items[0], by_value);
	verdict_check(&v, sorted_by(by_value), "sorted by stock value: %s first", items[0].name);

	/* The report: one line per item, into a buffer and to the console. */
	unsigned long long total = 0;
	char line[64];
	for (size_t i = 0; i < item_count; i++) {
		const unsigned long long value = (unsigned long long)items[i].count * items[i].cents;
		char price[24], worth[24];
		money(price, sizeof price, items[i].cents);
		money(worth, sizeof worth, value);
		const int len = snprintf(line, sizeof line, "%-8s|%5ld x %9s = %10s", items[i].name,
					 items[i].count, price, worth);
		assert(len > 0 && (size_t)len < sizeof line);
		puts(line);
		total += value;
	}
	char total_text[24];
	money(total_text, sizeof total_text, total);
	printf("CPROG: stock worth %s in all (%" PRIu64 " cents).\n", total_text, (uint64_t)total);
	verdict_check(&v, total == 12 * 250 + 31 * 1999 + 493 * 5 + 40 * 3 + 7 * 123456ull,
		      "the stock's worth adds up: %s", total_text);

	/* snprintf cuts a line at its size, counts what it would have printed,
	 * and with size 0 stores nothing. */
	char small[8];
	memset(small, '*', sizeof small);
	const int want = snprintf(small, sizeof small, "%s-%04d", "report", 42);
	const int none = snprintf(NULL, 0, "%s-%04d", "report", 42);
	verdict_check(&v, want == 11 && none == 11 && memcmp(small, "report-", 8) == 0,
		      "snprintf cut \"report-0042\" to \"%s\" and counted %d", small, want);

	/* Text to numbers at the edges of their types. */
	char *end;
	errno = 0;
	const long big = strtol("  99999999999 left", &end, 10);
	const bool clamped = big == LONG_MAX && errno == ERANGE && strcmp(end, " left") == 0;
	errno = 0;
	const unsigned long long top = strtoull("0xFFFFFFFFFFFFFFFF", &end, 16);
	verdict_check(&v, clamped && top == UINT64_MAX && errno == 0 && *end == '\0',
		      "strtol clamps to LONG_MAX with ERANGE, strtoull reads 0x%" PRIX64, (uint64_t)top);
	const char *no_number = "0x";
	const long zero = strtol(no_number, &end, 16);
	verdict_check(&v, zero == 0 && end == no_number + 1 && atoi(" -17 degrees") == -17,
		      "\"0x\" in base 16 is the 0 alone, and atoi reads -17");

	/* Random numbers sorted, then each one found again. */
	srand(2027);
	long long sum = 0, sorted_sum = 0;
	for (size_t i = 0; i < sizeof numbers / sizeof numbers[0]; i++) {
		numbers[i] = rand() % 500 - 250;
		sum += numbers[i];
	}
	qsort(numbers, sizeof numbers / sizeof numbers[0], sizeof numbers[0], by_int);
	bool ordered = true, found = true;
	for (size_t i = 0; i < sizeof numbers / sizeof numbers[0]; i++) {
		sorted_sum += numbers[i];
		if (i > 0 && numbers[i - 1] > numbers[i])
			ordered = false;
		if (!bsearch(&numbers[i], numbers, sizeof numbers / sizeof numbers[0], sizeof numbers[0],
			     by_int))
			found = false;
	}
	const int missing = 251;
	verdict_check(&v,
		      ordered && found && sum == sorted_sum &&
			      !bsearch(&missing, numbers, 1000, sizeof numbers[0], by_int),
		      "1000 random numbers sorted from %d to %d, each found again, %d not", numbers[0],
		      numbers[999], missing);

	const int widths = widths_right();
	verdict_check(&v, widths == 14, "%d of the 14 widths' format macros print their extremes", widths);

	const div_t d = div(-17, 5);
	verdict_check(&v, d.quot == -3 && d.rem == -2 && abs(-17) == 17 && labs(LONG_MIN + 1) == LONG_MAX,
		      "div(-17, 5) is %d rem %d", d.quot, d.rem);

	fputs("CPROG: ", stdout);
	for (const char *s = "to the console by character"; *s; s++)
		putchar(*s);
	putchar('\n');
	/* What GCC makes of printf where it may take printf for the library's
	 * (here, where it is told to): a plain line becomes a call of puts, a
	 * newline alone one of putchar. The boot checker counts the lines. */
	__builtin_printf("CPROG: a plain line, printed by puts.\n");
	fputs("CPROG: a line ended by putchar", stdout);
	__builtin_printf("\n");
	fprintf(stderr, "CPROG: main(%d, %p) ends.\n", argc, (void *)argv);
	verdict_check(&v, argc == 0 && argv == NULL, "main gets argc 0 and a null argv");
	verdict_done(&v);
	return 0;
}
