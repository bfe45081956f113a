// The kernel's own few words on the console: a polled UART writer. The
// console belongs to the tasks, so the kernel speaks only when something
// went wrong.
#pragma once

#include <kernel/arch.h>

// printf-like, knowing %d, %x, %s and %c; "\n" goes out as 10, 13.
void kprintf(const char *fmt, ...);
// Switches the writer to the UART's address in the device window.
void console_use_device_window();

// One "KERNEL PANIC:" line with the registers, then the machine stops.
[[noreturn]] void panic(const char *why, const regs *r, u32 fsr, u32 far);
// Stops the machine for good; the test build ends the emulator with `code`.
[[noreturn]] void machine_stop(int code);
