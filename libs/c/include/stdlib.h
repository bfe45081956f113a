// General utilities: integer arithmetic, number conversions, sorting and
// searching, pseudo-random numbers. Each group is a section of its own.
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

#ifdef __cplusplus
} // extern "C"
#endif
