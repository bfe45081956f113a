// Run-time support that the platform's libgcc refers to, and the memory
// helpers of the ARM run-time ABI that other compilers call in place of
// memcpy, memmove and memset.
#include <string.h>

// The integer-division helpers call raise(8) on a division by zero. Returning
// lets the task carry on with whatever quotient the helper yields.
extern "C" void raise(void) {}

// Named by the unwinding tables of libgcc's helpers; nothing here unwinds.
extern "C" void __aeabi_unwind_cpp_pr0(void) {}

// The 4 and 8 forms promise areas aligned to that many bytes; the plain
// functions find out alignment for themselves, so each helper is a tail call.
// memset's helpers take the length before the byte; memclr's store zero.
#define Q7_EABI_ALIASES(suffix)                                                 \
	extern "C" void __aeabi_memcpy##suffix(void *d, const void *s, size_t n)  \
	{                                                                         \
		memcpy(d, s, n);                                                  \
	}                                                                         \
	extern "C" void __aeabi_memmove##suffix(void *d, const void *s, size_t n) \
	{                                                                         \
		memmove(d, s, n);                                                 \
	}                                                                         \
	extern "C" void __aeabi_memset##suffix(void *d, size_t n, int c)          \
	{                                                                         \
		memset(d, c, n);                                                  \
	}                                                                         \
	extern "C" void __aeabi_memclr##suffix(void *d, size_t n)                 \
	{                                                                         \
		memset(d, 0, n);                                                  \
	}

Q7_EABI_ALIASES()
Q7_EABI_ALIASES(4)
Q7_EABI_ALIASES(8)
