// General utilities: integer arithmetic, number conversions, sorting and
// searching, pseudo-random numbers, memory, the end of the program. Each
// group is a section of its own.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Integer arithmetic. The quotient truncates toward zero; quot * y + rem
// is x. The magnitude of the most negative value is out of range.
typedef struct {
	int quot;
	int rem;
} div_t;
typedef struct {
	long quot;
	long rem;
} ldiv_t;
typedef struct {
	long long quot;
	long long rem;
} lldiv_t;

int abs(int j);
long labs(long j);
long long llabs(long long j);
div_t div(int numer, int denom);
ldiv_t ldiv(long numer, long denom);
lldiv_t lldiv(long long numer, long long denom);

// Number conversions, in the C locale. A value out of range gives the
// type's limit nearest to it and sets errno to ERANGE; text with no number
// gives 0 and leaves *endptr at nptr.
int atoi(const char *nptr);
long atol(const char *nptr);
long long atoll(const char *nptr);
long strtol(const char *__restrict nptr, char **__restrict endptr, int base);
long long strtoll(const char *__restrict nptr, char **__restrict endptr, int base);
unsigned long strtoul(const char *__restrict nptr, char **__restrict endptr, int base);
unsigned long long strtoull(const char *__restrict nptr, char **__restrict endptr, int base);

// Sorting and searching.
void qsort(void *base, size_t nmemb, size_t size, int (*compar)(const void *, const void *));
void *bsearch(const void *key, const void *base, size_t nmemb, size_t size,
	      int (*compar)(const void *, const void *));

// Pseudo-random numbers: one sequence per task, restarted by srand; before
// any srand it is the sequence of srand(1).
#define RAND_MAX 32767
int rand(void);
void srand(unsigned int seed);

// Memory: the heap (userspace/malloc.cc). Blocks are aligned to 8 bytes at
// least. The heap grows from its pager on demand, up to TASK_HEAP_LIMIT; a
// request it cannot grow for gives a null pointer. free or realloc of a
// pointer the heap did not hand out, or of one freed already, ends the task
// as abort does, after a line naming it.
void *malloc(size_t size);
void *calloc(size_t nmemb, size_t size);
void *realloc(void *ptr, size_t size);
void free(void *ptr);
void *aligned_alloc(size_t alignment, size_t size);
int posix_memalign(void **memptr, size_t alignment, size_t size);

// The end of the program (userspace/exit.cc). exit runs the atexit
// handlers, the last registered first, then ends the task with `status`;
// _Exit ends it at once; abort ends it as aborted. Each is a request to the
// task's pager, which stops the task and gives back everything it held
// after a line saying how it ended.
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
} // extern "C"
#endif
