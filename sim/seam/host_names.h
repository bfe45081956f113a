// Forced into every system source of the host build. The twin links the
// system's C runtime into a process that also has the host's C library; these
// names keep the two apart (the system's printf is q7c_printf there).
#pragma once

#define printf q7c_printf
#define vfprintf q7c_vfprintf
#define fputc q7c_fputc
#define stdin q7c_stdin
#define stdout q7c_stdout
#define stderr q7c_stderr
#define memset q7c_memset
#define memcpy q7c_memcpy
#define strlen q7c_strlen
#define raise q7c_raise
