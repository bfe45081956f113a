// Every width of <stdint.h> with its signed and unsigned type, named by the
// suffix of its <inttypes.h> format macros (PRId32, PRIuLEAST8, ...): an
// X-macro table for checks that go through each, on the board (cprog) and
// in the twin (tests/host/libc).
#pragma once

#define INT_WIDTHS(X) \
	X(8, int8_t, uint8_t) \
	X(16, int16_t, uint16_t) \
	X(32, int32_t, uint32_t) \
	X(64, int64_t, uint64_t) \
	X(LEAST8, int_least8_t, uint_least8_t) \
	X(LEAST16, int_least16_t, uint_least16_t) \
	X(LEAST32, int_least32_t, uint_least32_t) \
	X(LEAST64, int_least64_t, uint_least64_t) \
	X(FAST8, int_fast8_t, uint_fast8_t) \
	X(FAST16, int_fast16_t, uint_fast16_t) \
	X(FAST32, int_fast32_t, uint_fast32_t) \
	X(FAST64, int_fast64_t, uint_fast64_t) \
	X(MAX, intmax_t, uintmax_t) \
	X(PTR, intptr_t, uintptr_t)
