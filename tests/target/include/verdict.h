// A scenario task's own checks. Each verdict is one console line,
// "PASS <tag>: <what>" or "FAIL <tag>: <what>", which the boot checker
// relays as its own; the task's last line, "<tag>: done, N checks.", says
// how many there were, so a verdict lost on the shared console fails too.
//
// From C++: `verdicts v = {"TAG", 0}; v.check(ok, "what %d", x); v.done();`
// From C: `struct verdicts v = {"TAG", 0}; verdict_check(&v, ok, "what %d",
// x); verdict_done(&v);`, the same lines.
#pragma once

#include <stdarg.h>
#include <stdbool.h>
#include <stdio.h>

#define VERDICT_PASS	      "PASS "
#define VERDICT_FAIL	      "FAIL "
#define VERDICT_DONE	      ": done, "
#define VERDICT_CHECKS(count) ((count) == 1 ? " check.\n" : " checks.\n")

#ifdef __cplusplus

// The lines over any console: `out::text` prints a string as it stands,
// newlines included, and `out::decimal` a count. `verdicts` below prints
// through the C runtime; a task that does without it brings its own `out`.
template <class out>
struct verdict_lines {
	const char *tag;
	int count;

	// Opens a verdict on `ok`: "PASS <tag>: " or "FAIL <tag>: ". The caller
	// prints what was checked and ends the line.
	void open(bool ok)
	{
		out::text(ok ? VERDICT_PASS : VERDICT_FAIL);
		out::text(tag);
		out::text(": ");
		count++;
	}

	void done()
	{
		out::text(tag);
		out::text(VERDICT_DONE);
		out::decimal(count);
		out::text(VERDICT_CHECKS(count));
	}
};

struct printf_out {
	static void text(const char *s) { printf("%s", s); }
	static void decimal(int n) { printf("%d", n); }
};

struct verdicts : verdict_lines<printf_out> {
	// Prints the verdict on `ok`, `what` formatted as by printf; returns ok.
	bool check(bool ok, const char *what, ...) __attribute__((format(__printf__, 3, 4)))
	{
		va_list ap;
		va_start(ap, what);
		open(ok);
		vfprintf(stdout, what, ap);
		printf("\n");
		va_end(ap);
		return ok;
	}
};

#else

struct verdicts {
	const char *tag;
	int count;
};

// Prints the verdict on `ok`, `what` formatted as by printf; returns ok.
static inline bool verdict_check(struct verdicts *v, bool ok, const char *what, ...)
	__attribute__((format(__printf__, 3, 4)));
static inline bool verdict_check(struct verdicts *v, bool ok, const char *what, ...)
{
	va_list ap;
	va_start(ap, what);
	printf("%s%s: ", ok ? VERDICT_PASS : VERDICT_FAIL, v->tag);
	v->count++;
	vfprintf(stdout, what, ap);
	printf("\n");
	va_end(ap);
	return ok;
}

static inline void verdict_done(struct verdicts *v)
{
	printf("%s" VERDICT_DONE "%d%s", v->tag, v->count, VERDICT_CHECKS(v->count));
}

#endif
