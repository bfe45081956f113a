/*
 * Spells the standard integer types, their limits and their constant macros as aliases of macros
 * that the compiler predefines. It includes nothing and chooses no width itself, so a compiler
 * that lacks one of those macros fails only where the alias is used. A type, its limits and its
 * constant macro come from the same family of predefined names and must stay matched.
 */
#pragma once

// Every type and limit from the compiler's own description of the target,
// so that the board (ILP32, ARM EABI) and the twin's host build agree with
// their compilers.

typedef __INT8_TYPE__ int8_t;
typedef __INT16_TYPE__ int16_t;
typedef __INT32_TYPE__ int32_t;
typedef __INT64_TYPE__ int64_t;
typedef __UINT8_TYPE__ uint8_t;
typedef __UINT16_TYPE__ uint16_t;
typedef __UINT32_TYPE__ uint32_t;
typedef __UINT64_TYPE__ uint64_t;

typedef __INT_LEAST8_TYPE__ int_least8_t;
typedef __INT_LEAST16_TYPE__ int_least16_t;
typedef __INT_LEAST32_TYPE__ int_least32_t;
typedef __INT_LEAST64_TYPE__ int_least64_t;
typedef __UINT_LEAST8_TYPE__ uint_least8_t;
typedef __UINT_LEAST16_TYPE__ uint_least16_t;
typedef __UINT_LEAST32_TYPE__ uint_least32_t;
typedef __UINT_LEAST64_TYPE__ uint_least64_t;

// At least the named width, possibly wider: don't rely on wrapping at 8 or 16 bits, or on a fixed
// size in a shared record.
typedef __INT_FAST8_TYPE__ int_fast8_t;
typedef __INT_FAST16_TYPE__ int_fast16_t;
typedef __INT_FAST32_TYPE__ int_fast32_t;
typedef __INT_FAST64_TYPE__ int_fast64_t;
typedef __UINT_FAST8_TYPE__ uint_fast8_t;
typedef __UINT_FAST16_TYPE__ uint_fast16_t;
typedef __UINT_FAST32_TYPE__ uint_fast32_t;
typedef __UINT_FAST64_TYPE__ uint_fast64_t;

// Wide enough to hold a pointer, so 32 bits under ILP32.
typedef __INTPTR_TYPE__ intptr_t;
typedef __UINTPTR_TYPE__ uintptr_t;
typedef __INTMAX_TYPE__ intmax_t;
typedef __UINTMAX_TYPE__ uintmax_t;

// Two's complement throughout: each minimum is -MAX - 1.
#define INT8_MAX   __INT8_MAX__
#define INT16_MAX  __INT16_MAX__
#define INT32_MAX  __INT32_MAX__
#define INT64_MAX  __INT64_MAX__
#define INT8_MIN   (-INT8_MAX - 1)
#define INT16_MIN  (-INT16_MAX - 1)
// 2147483648 does not fit a 32-bit int, so negating it would give a wider type; -2147483647 - 1
// stays int.
#define INT32_MIN  (-INT32_MAX - 1)
#define INT64_MIN  (-INT64_MAX - 1)
// No unsigned minimums are defined, since each is 0. This limit has the promoted type int, so
// comparisons with it can be signed.
#define UINT8_MAX  __UINT8_MAX__
#define UINT16_MAX __UINT16_MAX__
#define UINT32_MAX __UINT32_MAX__
#define UINT64_MAX __UINT64_MAX__

#define INT_LEAST8_MAX	 __INT_LEAST8_MAX__
#define INT_LEAST16_MAX	 __INT_LEAST16_MAX__
#define INT_LEAST32_MAX	 __INT_LEAST32_MAX__
#define INT_LEAST64_MAX	 __INT_LEAST64_MAX__
#define INT_LEAST8_MIN	 (-INT_LEAST8_MAX - 1)
#define INT_LEAST16_MIN	 (-INT_LEAST16_MAX - 1)
#define INT_LEAST32_MIN	 (-INT_LEAST32_MAX - 1)
#define INT_LEAST64_MIN	 (-INT_LEAST64_MAX - 1)
#define UINT_LEAST8_MAX	 __UINT_LEAST8_MAX__
#define UINT_LEAST16_MAX __UINT_LEAST16_MAX__
#define UINT_LEAST32_MAX __UINT_LEAST32_MAX__
#define UINT_LEAST64_MAX __UINT_LEAST64_MAX__

#define INT_FAST8_MAX	__INT_FAST8_MAX__
#define INT_FAST16_MAX	__INT_FAST16_MAX__
#define INT_FAST32_MAX	__INT_FAST32_MAX__
#define INT_FAST64_MAX	__INT_FAST64_MAX__
#define INT_FAST8_MIN	(-INT_FAST8_MAX - 1)
#define INT_FAST16_MIN	(-INT_FAST16_MAX - 1)
#define INT_FAST32_MIN	(-INT_FAST32_MAX - 1)
#define INT_FAST64_MIN	(-INT_FAST64_MAX - 1)
#define UINT_FAST8_MAX	__UINT_FAST8_MAX__
#define UINT_FAST16_MAX __UINT_FAST16_MAX__
#define UINT_FAST32_MAX __UINT_FAST32_MAX__
#define UINT_FAST64_MAX __UINT_FAST64_MAX__

#define INTPTR_MAX  __INTPTR_MAX__
#define INTPTR_MIN  (-INTPTR_MAX - 1)
#define UINTPTR_MAX __UINTPTR_MAX__
#define INTMAX_MAX  __INTMAX_MAX__
#define INTMAX_MIN  (-INTMAX_MAX - 1)
#define UINTMAX_MAX __UINTMAX_MAX__

#define PTRDIFF_MAX    __PTRDIFF_MAX__
#define PTRDIFF_MIN    (-PTRDIFF_MAX - 1)
#define SIZE_MAX       __SIZE_MAX__
#define SIG_ATOMIC_MAX __SIG_ATOMIC_MAX__
// Taken from the compiler, not derived from the maximum, because the signedness of these types
// varies by target: wchar_t is unsigned under the ARM EABI, with minimum 0.
#define SIG_ATOMIC_MIN __SIG_ATOMIC_MIN__
#define WCHAR_MAX      __WCHAR_MAX__
#define WCHAR_MIN      __WCHAR_MIN__
#define WINT_MAX       __WINT_MAX__
#define WINT_MIN       __WINT_MIN__

// Integer constants of at least the named width, of the promoted type that
// the least-width type has.
#define INT8_C(c)    __INT8_C(c)
#define INT16_C(c)   __INT16_C(c)
#define INT32_C(c)   __INT32_C(c)
// Pass a plain literal without a suffix: the suffix is pasted onto the last token, so 1 + 2 would
// widen only the 2.
#define INT64_C(c)   __INT64_C(c)
#define UINT8_C(c)   __UINT8_C(c)
#define UINT16_C(c)  __UINT16_C(c)
#define UINT32_C(c)  __UINT32_C(c)
#define UINT64_C(c)  __UINT64_C(c)
#define INTMAX_C(c)  __INTMAX_C(c)
#define UINTMAX_C(c) __UINTMAX_C(c)
