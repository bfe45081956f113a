// The system's C runtime as host test code sees it: its own headers, in
// namespace q7c so that its FILE does not meet the host's, under the host
// names the twin build gives them (q7c::q7c_printf, q7c::q7c_stdout).
// C linkage ignores the namespace, so these name the runtime's symbols. The
// host's macros of the same names are set aside meanwhile; the runtime's
// RAND_MAX stays as q7c::rand_max. Its inttypes.h stands in for the
// host's, whose format macros name the same modifiers for the same types:
// a test must not include <cinttypes> itself.
#pragma once

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#pragma push_macro("stdin")
#pragma push_macro("stdout")
#pragma push_macro("stderr")
#pragma push_macro("errno")
#pragma push_macro("RAND_MAX")
#undef stdin
#undef stdout
#undef stderr
#undef errno
#undef RAND_MAX
#include <host_names.h>

namespace q7c {
#include "../../../libs/c/include/ctype.h"
#include "../../../libs/c/include/errno.h"
#include "../../../libs/c/include/inttypes.h"
#include "../../../libs/c/include/stdio.h"
#include "../../../libs/c/include/stdlib.h"
#include "../../../libs/c/include/string.h"
constexpr int rand_max = RAND_MAX;
} // namespace q7c

// The rename list undone, written from the list itself (tests/host/CMakeLists.txt).
#include <host_names_undo.h>
#pragma pop_macro("stdin")
#pragma pop_macro("stdout")
#pragma pop_macro("stderr")
#pragma pop_macro("errno")
#pragma pop_macro("RAND_MAX")

// The engine in memory mode: at most n characters into buf, then a null.
inline int format_mem(char *buf, size_t n, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	int r = q7c::format_string(buf, nullptr, false, n, fmt, ap);
	va_end(ap);
	return r;
}

// The ARM926 rotates an unaligned word load and mangles an unaligned word
// store, where x86 just does them. With the x86 alignment-check flag set
// (Linux enables it for user space) a misaligned word access traps instead,
// so the host catches what would corrupt memory on the board.
template <class F>
auto aligned_only(F call)
{
#if defined(__i386__)
	asm volatile("pushfl; orl $0x40000, (%%esp); popfl" ::: "cc", "memory");
	auto r = call();
	asm volatile("pushfl; andl $~0x40000, (%%esp); popfl" ::: "cc", "memory");
	return r;
#else
	return call();
#endif
}
