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
#define memmove	 q7c_memmove
#define memcmp	 q7c_memcmp
#define memchr	 q7c_memchr
#define strnlen	 q7c_strnlen
#define strcmp	 q7c_strcmp
#define strncmp	 q7c_strncmp
#define strcpy	 q7c_strcpy
#define strncpy	 q7c_strncpy
#define strcat	 q7c_strcat
#define strncat	 q7c_strncat
#define strchr	 q7c_strchr
#define strrchr	 q7c_strrchr
#define strstr	 q7c_strstr
#define strspn	 q7c_strspn
#define strcspn	 q7c_strcspn
#define strpbrk	 q7c_strpbrk
#define raise	 q7c_raise
