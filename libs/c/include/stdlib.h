// The standard library's general utilities, as far as the runtime has them.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// --- Memory: the heap (userspace/malloc.cc) --------------------------------
// Blocks are aligned to 8 bytes at least. The heap grows from its pager on
// demand, up to TASK_HEAP_LIMIT; a request it cannot grow for gives a null
// pointer. free or realloc of a pointer the heap did not hand out, or of one
// freed already, ends the task as abort does, after a line naming it.
void *malloc(size_t size);
void *calloc(size_t nmemb, size_t size);
void *realloc(void *ptr, size_t size);
void free(void *ptr);
void *aligned_alloc(size_t alignment, size_t size);
int posix_memalign(void **memptr, size_t alignment, size_t size);

// --- The end of the program (userspace/exit.cc) -----------------------------
// exit runs the atexit handlers, the last registered first, then ends the
// task with `status`; _Exit ends it at once; abort ends it as aborted. Each
// is a request to the task's pager, which stops the task and gives back
// everything it held after a line saying how it ended.
#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1
#define ATEXIT_MAX   32 // handlers atexit takes; a further one is refused

#ifdef __cplusplus
#define __Q7_NORETURN [[noreturn]]
#else
#define __Q7_NORETURN _Noreturn
#endif
__Q7_NORETURN void exit(int status);
__Q7_NORETURN void _Exit(int status);
__Q7_NORETURN void abort(void);
int atexit(void (*func)(void));

#ifdef __cplusplus
}
#endif
