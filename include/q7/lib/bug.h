// Broken invariants: print where, then stop for good.
#pragma once

extern "C" {
// Prints "BUG in file: ... function: ... line: ...\n" and never returns.
[[noreturn]] void __bug(const char *file, const char *func, int line);
// The stop after the report: spins on the board; the host twin aborts.
[[noreturn]] void __bug_halt(void);
}

#define BUG() __bug(__FILE__, __func__, __LINE__)
