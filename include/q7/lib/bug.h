// Broken invariants: print where, then stop for good.
#pragma once

extern "C" {
// Prints "BUG in file: ... function: ... line: ...\n" and never returns.
[[noreturn]] void __bug(const char *file, const char *func, int line);
// The stop after the report: spins on the board; the host twin aborts.
[[noreturn]] void __bug_halt(void);
// Stops the task with an exception that its pager reports in one line and
// acts on (a failed assert ends here): a bkpt on the board; the twin aborts.
[[noreturn]] void __trap_task(void);
}

#define BUG() __bug(__FILE__, __func__, __LINE__)
