// newlib's functions the bench compares with, under the nl_ names that
// newlib-object gives them.
#pragma once

#include <stddef.h>

extern "C" {
void *nl_memset(void *s, int c, size_t n);
void *nl_memcpy(void *d, const void *s, size_t n);
size_t nl_strlen(const char *s);
int nl_siprintf(char *buf, const char *fmt, ...);
int nl_snprintf(char *buf, size_t size, const char *fmt, ...);
int nl_printf(const char *fmt, ...);
void *nl_malloc(size_t size);
void nl_free(void *ptr);
void *nl_realloc(void *ptr, size_t size);
// newlib_glue.c's sbrk arena, its size and the most of it handed out.
extern char *nl_sbrk_arena;
extern unsigned int nl_sbrk_arena_size, nl_sbrk_peak;
}
