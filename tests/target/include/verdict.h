// A scenario task's own checks. Each verdict is one console line,
// "PASS <tag>: <what>" or "FAIL <tag>: <what>", which the boot checker
// relays as its own; the task's last line, "<tag>: done, N checks.", says
// how many there were, so a verdict lost on the shared console fails too.
#pragma once

#include <stdarg.h>
#include <stdio.h>

struct verdicts {
	const char *tag;
	int count;

	// Prints the verdict on `ok`, `what` formatted as by printf; returns ok.
	bool check(bool ok, const char *what, ...) __attribute__((format(__printf__, 3, 4)))
	{
		va_list ap;
		va_start(ap, what);
		printf("%s %s: ", ok ? "PASS" : "FAIL", tag);
		vfprintf(stdout, what, ap);
		printf("\n");
		va_end(ap);
		count++;
		return ok;
	}

	void done() { printf("%s: done, %d check%s.\n", tag, count, count == 1 ? "" : "s"); }
};
