// The rename list, forced into every system source of the host build. There
// the system's C runtime shares each test program with the host's C library,
// and a global defined by both would silently take the host's place in the
// whole program; so each such name is the system's under the prefix q7c_
// (its printf is q7c_printf). The host test
// host_seam.system_globals_clear_of_host_libraries fails on any system global
// that the host's libraries also define and this list does not rename.
//
// One "#define NAME q7c_NAME" per line: the host tests' build reads the list
// from here to undo it after declaring the runtime (tests/host/libc/q7c.h).
#pragma once

#define printf	 q7c_printf
#define vfprintf q7c_vfprintf
#define fputc	 q7c_fputc
#define stdin	 q7c_stdin
#define stdout	 q7c_stdout
#define stderr	 q7c_stderr
#define memset	 q7c_memset
#define memcpy	 q7c_memcpy
#define strlen	 q7c_strlen
#define raise	 q7c_raise
#define malloc	 q7c_malloc
#define calloc	 q7c_calloc
#define realloc	 q7c_realloc
#define free	 q7c_free
#define aligned_alloc q7c_aligned_alloc
#define posix_memalign q7c_posix_memalign
#define exit	 q7c_exit
#define _Exit	 q7c__Exit
#define abort	 q7c_abort
#define atexit	 q7c_atexit
#define clock	 q7c_clock
#define clock_gettime q7c_clock_gettime
