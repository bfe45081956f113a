// Strings and characters to a stream: puts and fputs go through the
// engine's stream mode, so a string reaches the write function in one run,
// as printf's text does; putc and putchar through fputc. GCC turns
// printf("text\n") into puts("text") and printf("\n") into putchar('\n').
#include <stdio.h>

namespace {

// The string s, and with a newline, through the engine. The position moves
// by each byte the write function takes, so it tells whether all went out.
int put_string(FILE *stream, const char *s, bool newline)
{
	const long start = stream->current_pos;
	const int r = newline ? fprintf(stream, "%s\n", s) : fprintf(stream, "%s", s);
	return stream->current_pos - start == r ? r : EOF;
}

// fputc returns c itself, so that a written -1 looks like a failure; C's
// putc returns the byte it wrote, EOF only when the write failed.
int put_char(int c, FILE *stream)
{
	const long start = stream->current_pos;
	fputc(c, stream);
	return stream->current_pos != start ? (unsigned char)c : EOF;
}

} // namespace

extern "C" {
int fputs(const char *__restrict s, FILE *__restrict stream)
{
	return put_string(stream, s, false);
}
int puts(const char *s)
{
	return put_string(stdout, s, true);
}
int putc(int c, FILE *stream)
{
	return put_char(c, stream);
}
int putchar(int c)
{
	return put_char(c, stdout);
}
}
