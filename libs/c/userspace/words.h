// The word copy behind memcpy, for callers that know both areas are
// word-aligned and a whole number of words long: it skips memcpy's
// alignment checks and byte tails (some 12 instructions a call).
#pragma once

#include <q7/arch/arm/types.h>
#include <stddef.h>

extern "C" {
// count words from s to d, both word-aligned; copying forwards is also safe
// for d below s (each block of words is loaded before any store can reach
// it). Returns the destination's end.
u8 *q7c_copy_words(void *d, const void *s, size_t count);
}
