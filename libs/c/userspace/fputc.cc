// fputc: one character through the stream's write function.
#include <stdio.h>

// Returns c unchanged on success, -1 on a short write. A stream without a
// write function (stdin) is refused instead of called through null.
extern "C" int fputc(int c, FILE *stream)
{
	unsigned char byte = (unsigned char)c;
	if (!stream->write_fn || stream->write_fn(&byte, stream->current_pos, 1, stream->handle) != 1)
		return EOF;
	stream->current_pos++;
	return c;
}
