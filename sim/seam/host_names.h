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

// The hosted part: the printf family, ctype, errno, stdlib, inttypes.
#define fprintf	  q7c_fprintf
#define vprintf	  q7c_vprintf
#define sprintf	  q7c_sprintf
#define vsprintf  q7c_vsprintf
#define snprintf  q7c_snprintf
#define vsnprintf q7c_vsnprintf
#define fputs	  q7c_fputs
#define puts	  q7c_puts
#define putc	  q7c_putc
#define putchar	  q7c_putchar
#define isalnum	  q7c_isalnum
#define isalpha	  q7c_isalpha
#define isblank	  q7c_isblank
#define iscntrl	  q7c_iscntrl
#define isdigit	  q7c_isdigit
#define isgraph	  q7c_isgraph
#define islower	  q7c_islower
#define isprint	  q7c_isprint
#define ispunct	  q7c_ispunct
#define isspace	  q7c_isspace
#define isupper	  q7c_isupper
#define isxdigit  q7c_isxdigit
#define tolower	  q7c_tolower
#define toupper	  q7c_toupper
#define errno	  q7c_errno
#define abs	  q7c_abs
#define labs	  q7c_labs
#define llabs	  q7c_llabs
#define div	  q7c_div
#define ldiv	  q7c_ldiv
#define lldiv	  q7c_lldiv
#define imaxabs	  q7c_imaxabs
#define imaxdiv	  q7c_imaxdiv
#define atoi	  q7c_atoi
#define atol	  q7c_atol
#define atoll	  q7c_atoll
#define strtol	  q7c_strtol
#define strtoll	  q7c_strtoll
#define strtoul	  q7c_strtoul
#define strtoull  q7c_strtoull
#define strtoimax q7c_strtoimax
#define strtoumax q7c_strtoumax
#define qsort	  q7c_qsort
#define bsearch	  q7c_bsearch
#define rand	  q7c_rand
#define srand	  q7c_srand

// The heap, the end of a task and the clock.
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
