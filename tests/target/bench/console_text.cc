// The console's text path at every alignment: printf's text runs go to the
// UART through the board's own assembly (q7kdb_write_text), which the host
// tests never run. Each format below is printed from each of the four
// offsets from a word boundary, and then the same text through printf's
// path for arguments (%s), which writes through q7kdb_write; ./bench checks
// that the console shows the same bytes for both.
#include "bench.h"

#include <stdio.h>
#include <string.h>

namespace {

// A format is head, "%d", tail. The runs stop at the '%' and at the
// terminator, hold line feeds at every place in a word, and bytes from 0x80
// up, which the word test takes for a hit and then sends byte by byte.
struct piece {
	const char *head, *tail;
};
constexpr piece pieces[] = {
	{"INITTASK: Handling fault from ", ".\n"}, {"\n", "\n\n\n\n\n"},     {"a\nbc\nd\nef", "g\nhij\n"},
	{"\xe9\xff\x80zz", "y\x81\n\x7f"},	   {"", "0123456789abcdef"}, {"0123456789abcdefg", ""},
};
constexpr int PIECES = sizeof pieces / sizeof pieces[0];
constexpr int OFFSETS = 4;
constexpr size_t FORMAT_ROOM = 40;

alignas(4) char formats[OFFSETS][PIECES][FORMAT_ROOM];

} // namespace

namespace bench {

void console_text_check()
{
	// Every format built first, so that no fault, and so no pager line,
	// lands between the marker lines.
	for (int k = 0; k < OFFSETS; k++)
		for (int i = 0; i < PIECES; i++) {
			char *f = &formats[k][i][k];
			size_t h = strlen(pieces[i].head), t = strlen(pieces[i].tail);
			memcpy(f, pieces[i].head, h);
			memcpy(f + h, "%d", 2);
			memcpy(f + h + 2, pieces[i].tail, t + 1);
		}
	printf("BENCH|console text|fused\n");
	for (int k = 0; k < OFFSETS; k++)
		for (int i = 0; i < PIECES; i++)
			printf(&formats[k][i][k], 12);
	printf("BENCH|console text|reference\n");
	for (int k = 0; k < OFFSETS; k++)
		for (const piece &p : pieces)
			printf("%s%d%s", p.head, 12, p.tail);
	printf("BENCH|console text end\n");
}

} // namespace bench
