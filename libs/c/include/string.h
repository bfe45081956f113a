// The runtime's memory and string primitives.
#pragma once

#include <stddef.h>

extern "C" {
void *memset(void *s, int c, size_t n);
void *memcpy(void *d, const void *s, size_t n);
size_t strlen(const char *s);
}
