/* The few system calls newlib's stdio and malloc need in the bench task,
 * built against newlib's own headers and linked into newlib's side only (see
 * newlib-object). Console writes go to the same UART page as the system's
 * console, one polled byte at a time, with the same carriage return after
 * each line feed, so that printf rows compare the same work. */
#include <errno.h>
#include <q7/abi/layout.h>
#include <sys/stat.h>

#define UART_DR (*(volatile unsigned int *)UART_ADDRESS)
#define UART_FR (*(volatile unsigned int *)(UART_ADDRESS + 0x18))
#define UART_FR_TXFF (1u << 5)

static void uart_put(char c)
{
	while (UART_FR & UART_FR_TXFF)
		;
	UART_DR = (unsigned char)c;
}

int _write(int fd, const char *p, int len)
{
	for (int i = 0; i < len; i++) {
		uart_put(p[i]);
		if (p[i] == '\n')
			uart_put('\r');
	}
	return len;
}

/* A terminal: newlib makes stdout line-buffered, as a console is. */
int _fstat(int fd, struct stat *st)
{
	st->st_mode = S_IFCHR;
	return 0;
}

int _isatty(int fd) { return 1; }
int _close(int fd) { return -1; }
int _lseek(int fd, int off, int whence) { return 0; }
int _read(int fd, char *p, int len) { return 0; }
int _getpid(void) { return 1; }
int _kill(int pid, int sig) { errno = EINVAL; return -1; }
void _exit(int code) { for (;;) ; }

/* malloc's memory: stdout's buffer and little else, until the bench gives
 * it an arena of its own (heap_rows.cc sets sbrk_arena and its size, seen
 * there as nl_sbrk_arena); sbrk_peak is the most it handed out, counted
 * from the start of the first arena. */
static char heap[32 * 1024] __attribute__((aligned(8)));
static unsigned int heap_used;
char *sbrk_arena = heap;
unsigned int sbrk_arena_size = sizeof heap;
unsigned int sbrk_peak;

void *_sbrk(int incr)
{
	if (incr < 0 || heap_used + (unsigned int)incr > sbrk_arena_size) {
		errno = ENOMEM;
		return (void *)-1;
	}
	void *p = sbrk_arena + heap_used;
	heap_used += (unsigned int)incr;
	if (heap_used > sbrk_peak)
		sbrk_peak = heap_used;
	return p;
}
