// Unbuffered console streams and the printf family.
#pragma once

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct __file {
	void *handle;
	size_t (*read_fn)(void *data, long position, size_t count, void *handle);
	size_t (*write_fn)(void *data, long position, size_t count, void *handle);
	int (*close_fn)(void *handle);
	long (*eof_fn)(void *handle);
	unsigned char buffering_mode;
	char *buffer;
	unsigned char unget_pos;
	long current_pos;
	int eof;
	int error;
	char unget_stack[10];
};
typedef struct __file FILE;

extern FILE __stdin, __stdout, __stderr;
extern FILE *stdin, *stdout, *stderr;

#define EOF (-1)

int fputc(int c, FILE *stream);
int printf(const char *format, ...) __attribute__((format(__printf__, 1, 2)));
int vfprintf(FILE *stream, const char *format, va_list arg);
int format_string(char *output, FILE *stream, bool stream_or_memory, size_t n, const char *fmt, va_list ap);

// The console write path: every byte of stdout and stderr goes to the UART.
size_t q7kdb_write(void *data, long position, size_t count, void *handle);
int ser_out(int c);
int __fputc(int c, FILE *stream);

// The rest of the printf family and the string and character writers. C's
// size for snprintf counts the terminator: 0 stores nothing, and s may then
// be null. Each returns what C says; puts and fputs return EOF when the
// stream's write function did not take every byte.
int fprintf(FILE *__restrict stream, const char *__restrict format, ...)
	__attribute__((format(__printf__, 2, 3)));
int vprintf(const char *__restrict format, va_list arg) __attribute__((format(__printf__, 1, 0)));
int sprintf(char *__restrict s, const char *__restrict format, ...) __attribute__((format(__printf__, 2, 3)));
int vsprintf(char *__restrict s, const char *__restrict format, va_list arg)
	__attribute__((format(__printf__, 2, 0)));
int snprintf(char *__restrict s, size_t n, const char *__restrict format, ...)
	__attribute__((format(__printf__, 3, 4)));
int vsnprintf(char *__restrict s, size_t n, const char *__restrict format, va_list arg)
	__attribute__((format(__printf__, 3, 0)));
int fputs(const char *__restrict s, FILE *__restrict stream);
int puts(const char *s);
int putc(int c, FILE *stream);
int putchar(int c);

#ifdef __cplusplus
} // extern "C"
#endif
