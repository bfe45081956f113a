// Format macros for the integer types of <stdint.h>, and the greatest-width
// integer functions.
#pragma once

#include <stdint.h>

// The length modifier each width needs, read off the suffix the compiler
// gives its largest value: int32_t is a long on the board and an int in
// the twin, and a mismatch would be a -Wformat error. The 8 and 16-bit types
// reach printf promoted to int with their values unchanged, so the plain
// conversions print them right and they need no modifier; so do the fast
// types that are that narrow (int_fast8_t in the twin).
#define __Q7_CAT2(a, b)		      a##b
#define __Q7_CAT(a, b)		      __Q7_CAT2(a, b)
#define __Q7_LEN(max)		      __Q7_CAT(__Q7_LEN_, max)
#define __Q7_LEN_0x7f		      ""
#define __Q7_LEN_0x7fff		      ""
#define __Q7_LEN_0x7fffffff	      ""
#define __Q7_LEN_0x7fffffffL	      "l"
#define __Q7_LEN_0x7fffffffffffffffLL "ll"
#define __Q7_LEN_0x7fffffffffffffffL  "l"
#define __Q7_PRI(max, conv)	      __Q7_LEN(max) #conv

#define PRId8	    "d"
#define PRId16	    "d"
#define PRId32	    __Q7_PRI(__INT32_MAX__, d)
#define PRId64	    __Q7_PRI(__INT64_MAX__, d)
#define PRIdLEAST8  "d"
#define PRIdLEAST16 "d"
#define PRIdLEAST32 __Q7_PRI(__INT_LEAST32_MAX__, d)
#define PRIdLEAST64 __Q7_PRI(__INT_LEAST64_MAX__, d)
#define PRIdFAST8   __Q7_PRI(__INT_FAST8_MAX__, d)
#define PRIdFAST16  __Q7_PRI(__INT_FAST16_MAX__, d)
#define PRIdFAST32  __Q7_PRI(__INT_FAST32_MAX__, d)
#define PRIdFAST64  __Q7_PRI(__INT_FAST64_MAX__, d)
#define PRIdMAX	    __Q7_PRI(__INTMAX_MAX__, d)
#define PRIdPTR	    __Q7_PRI(__INTPTR_MAX__, d)

#define PRIi8	    "i"
#define PRIi16	    "i"
#define PRIi32	    __Q7_PRI(__INT32_MAX__, i)
#define PRIi64	    __Q7_PRI(__INT64_MAX__, i)
#define PRIiLEAST8  "i"
#define PRIiLEAST16 "i"
#define PRIiLEAST32 __Q7_PRI(__INT_LEAST32_MAX__, i)
#define PRIiLEAST64 __Q7_PRI(__INT_LEAST64_MAX__, i)
#define PRIiFAST8   __Q7_PRI(__INT_FAST8_MAX__, i)
#define PRIiFAST16  __Q7_PRI(__INT_FAST16_MAX__, i)
#define PRIiFAST32  __Q7_PRI(__INT_FAST32_MAX__, i)
#define PRIiFAST64  __Q7_PRI(__INT_FAST64_MAX__, i)
#define PRIiMAX	    __Q7_PRI(__INTMAX_MAX__, i)
#define PRIiPTR	    __Q7_PRI(__INTPTR_MAX__, i)

#define PRIo8	    "o"
#define PRIo16	    "o"
#define PRIo32	    __Q7_PRI(__INT32_MAX__, o)
#define PRIo64	    __Q7_PRI(__INT64_MAX__, o)
#define PRIoLEAST8  "o"
#define PRIoLEAST16 "o"
#define PRIoLEAST32 __Q7_PRI(__INT_LEAST32_MAX__, o)
#define PRIoLEAST64 __Q7_PRI(__INT_LEAST64_MAX__, o)
#define PRIoFAST8   __Q7_PRI(__INT_FAST8_MAX__, o)
#define PRIoFAST16  __Q7_PRI(__INT_FAST16_MAX__, o)
#define PRIoFAST32  __Q7_PRI(__INT_FAST32_MAX__, o)
#define PRIoFAST64  __Q7_PRI(__INT_FAST64_MAX__, o)
#define PRIoMAX	    __Q7_PRI(__INTMAX_MAX__, o)
#define PRIoPTR	    __Q7_PRI(__INTPTR_MAX__, o)

#define PRIu8	    "u"
#define PRIu16	    "u"
#define PRIu32	    __Q7_PRI(__INT32_MAX__, u)
#define PRIu64	    __Q7_PRI(__INT64_MAX__, u)
#define PRIuLEAST8  "u"
#define PRIuLEAST16 "u"
#define PRIuLEAST32 __Q7_PRI(__INT_LEAST32_MAX__, u)
#define PRIuLEAST64 __Q7_PRI(__INT_LEAST64_MAX__, u)
#define PRIuFAST8   __Q7_PRI(__INT_FAST8_MAX__, u)
#define PRIuFAST16  __Q7_PRI(__INT_FAST16_MAX__, u)
#define PRIuFAST32  __Q7_PRI(__INT_FAST32_MAX__, u)
#define PRIuFAST64  __Q7_PRI(__INT_FAST64_MAX__, u)
#define PRIuMAX	    __Q7_PRI(__INTMAX_MAX__, u)
#define PRIuPTR	    __Q7_PRI(__INTPTR_MAX__, u)

#define PRIx8	    "x"
#define PRIx16	    "x"
#define PRIx32	    __Q7_PRI(__INT32_MAX__, x)
#define PRIx64	    __Q7_PRI(__INT64_MAX__, x)
#define PRIxLEAST8  "x"
#define PRIxLEAST16 "x"
#define PRIxLEAST32 __Q7_PRI(__INT_LEAST32_MAX__, x)
#define PRIxLEAST64 __Q7_PRI(__INT_LEAST64_MAX__, x)
#define PRIxFAST8   __Q7_PRI(__INT_FAST8_MAX__, x)
#define PRIxFAST16  __Q7_PRI(__INT_FAST16_MAX__, x)
#define PRIxFAST32  __Q7_PRI(__INT_FAST32_MAX__, x)
#define PRIxFAST64  __Q7_PRI(__INT_FAST64_MAX__, x)
#define PRIxMAX	    __Q7_PRI(__INTMAX_MAX__, x)
#define PRIxPTR	    __Q7_PRI(__INTPTR_MAX__, x)

#define PRIX8	    "X"
#define PRIX16	    "X"
#define PRIX32	    __Q7_PRI(__INT32_MAX__, X)
#define PRIX64	    __Q7_PRI(__INT64_MAX__, X)
#define PRIXLEAST8  "X"
#define PRIXLEAST16 "X"
#define PRIXLEAST32 __Q7_PRI(__INT_LEAST32_MAX__, X)
#define PRIXLEAST64 __Q7_PRI(__INT_LEAST64_MAX__, X)
#define PRIXFAST8   __Q7_PRI(__INT_FAST8_MAX__, X)
#define PRIXFAST16  __Q7_PRI(__INT_FAST16_MAX__, X)
#define PRIXFAST32  __Q7_PRI(__INT_FAST32_MAX__, X)
#define PRIXFAST64  __Q7_PRI(__INT_FAST64_MAX__, X)
#define PRIXMAX	    __Q7_PRI(__INTMAX_MAX__, X)
#define PRIXPTR	    __Q7_PRI(__INTPTR_MAX__, X)

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
	intmax_t quot;
	intmax_t rem;
} imaxdiv_t;

intmax_t imaxabs(intmax_t j);
imaxdiv_t imaxdiv(intmax_t numer, intmax_t denom);
intmax_t strtoimax(const char *__restrict nptr, char **__restrict endptr, int base);
uintmax_t strtoumax(const char *__restrict nptr, char **__restrict endptr, int base);

#ifdef __cplusplus
} // extern "C"
#endif
