// The runtime's memory and string primitives.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// The two regions must not overlap; shifting bytes within one buffer needs memmove.
void *memcpy(void *d, const void *s, size_t n);
void *memmove(void *d, const void *s, size_t n);
void *memset(void *s, int c, size_t n);
int memcmp(const void *a, const void *b, size_t n);
void *memchr(const void *s, int c, size_t n);

size_t strlen(const char *s);
size_t strnlen(const char *s, size_t n);
int strcmp(const char *a, const char *b);
int strncmp(const char *a, const char *b, size_t n);
char *strcpy(char *d, const char *s);
// With n = 4, "abcd" fills d without a terminator, while "ab" is padded with two zero bytes.
char *strncpy(char *d, const char *s, size_t n);
char *strcat(char *d, const char *s);
// n bounds the characters taken from s, not the size of d: up to n + 1 bytes land from d's old
// terminator on.
char *strncat(char *d, const char *s, size_t n);
char *strchr(const char *s, int c);
char *strrchr(const char *s, int c);
char *strstr(const char *haystack, const char *needle);
size_t strspn(const char *s, const char *accept);
size_t strcspn(const char *s, const char *reject);
// Gives null, not the end of s, when nothing matches; strcspn gives the length instead.
char *strpbrk(const char *s, const char *accept);

#ifdef __cplusplus
}
#endif
