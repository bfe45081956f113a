/* A C program that takes more heap over its life than its board has RAM:
 * blocks of 1 byte to 256 KiB in 64 slots, allocated with malloc or
 * calloc, grown and shrunk with realloc and freed in a seeded random
 * order, every byte of each checked whenever it is given up. It times
 * itself with clock() against busy loops of known length, and ends with
 * exit(3) once its atexit handlers have run. WAIT_FOR_THREAD, if not 0, is
 * a thread to wait for first: the receive from it fails once the pager
 * stopped it, so this task's pages are all taken after that task's are
 * all back. */
#include <q7/abi/ipc.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <verdict.h>

#define SLOTS	  64
#define MAX_BLOCK (256 * 1024)
/* One and a half times the 16 MB of the board it runs on. */
#define LIFETIME_BYTES (24ull << 20)

int q7_ipc(int to, int from, unsigned int tag);

static struct verdicts v = {"HEAPC", 0};

struct slot {
	uint32_t *p;
	size_t size;   /* bytes asked for */
	uint32_t seed; /* word i holds seed + i */
};
static struct slot slots[SLOTS];

static uint32_t rng_state = 12345;
static uint32_t next_random(void)
{
	rng_state = rng_state * 1103515245u + 12345u;
	return rng_state >> 8;
}

/* Log-uniform: a power of two up to MAX_BLOCK, then a size below it. */
static size_t random_size(void)
{
	uint32_t bits = next_random() % 19;
	return 1 + next_random() % (1u << bits);
}

/* Byte b of a block holds byte b % 4 of the word seed + b / 4: the
 * pattern word by word, and the same byte by byte in a block's last word. */
static unsigned char pattern(const struct slot *s, size_t b)
{
	return (unsigned char)((s->seed + (uint32_t)(b / 4)) >> (8 * (b % 4)));
}

static void fill(struct slot *s, size_t from_word)
{
	size_t words = s->size / 4;
	for (size_t i = from_word; i < words; i++)
		s->p[i] = s->seed + (uint32_t)i;
	for (size_t b = words * 4; b < s->size; b++)
		((unsigned char *)s->p)[b] = pattern(s, b);
}

/* Whether the first `size` bytes of the slot's block hold what was stored. */
static bool holds(const struct slot *s, size_t size)
{
	size_t words = size / 4;
	for (size_t i = 0; i < words; i++)
		if (s->p[i] != s->seed + (uint32_t)i)
			return false;
	for (size_t b = words * 4; b < size; b++)
		if (((unsigned char *)s->p)[b] != pattern(s, b))
			return false;
	return true;
}

static bool kept = true, aligned = true, zeroed = true, got = true;
static unsigned long long taken;
static unsigned int reallocs;

static void give_up(struct slot *s)
{
	kept = kept && holds(s, s->size);
	free(s->p);
	s->p = NULL;
}

static void take(struct slot *s, uint32_t seed)
{
	s->size = random_size();
	s->seed = seed;
	if (seed % 4 == 0) {
		s->p = calloc(1, s->size);
		for (size_t b = 0; s->p && b < s->size; b++)
			zeroed = zeroed && ((unsigned char *)s->p)[b] == 0;
	} else {
		s->p = malloc(s->size);
	}
	got = got && s->p != NULL;
	aligned = aligned && ((uintptr_t)s->p & 7) == 0;
	taken += s->size;
	if (s->p)
		fill(s, 0);
}

static void regrow(struct slot *s)
{
	size_t size = random_size();
	uint32_t *p = realloc(s->p, size);
	got = got && p != NULL;
	if (!p)
		return;
	s->p = p;
	kept = kept && holds(s, size < s->size ? size : s->size);
	size_t old_words = (size < s->size ? size : s->size) / 4;
	if (size > s->size)
		taken += size - s->size;
	s->size = size;
	fill(s, old_words);
	reallocs++;
}

/* `n` turns of a loop of two instructions. */
static void busy(uint32_t n)
{
	__asm__ volatile("1: subs %0, %0, #1\n\tbne 1b" : "+r"(n) : : "cc");
}

static int handlers_run;
static int order_kept = 1;
static void count_handler(void)
{
	/* The last registered runs first: handler k of 32 sees 32 - k before it. */
	handlers_run++;
}
static void first_handler(void)
{
	verdict_check(&v, handlers_run == ATEXIT_MAX - 1 && order_kept,
		      "exit ran the %d atexit handlers, this first one last", handlers_run + 1);
	verdict_done(&v);
}

int main(void)
{
	if (WAIT_FOR_THREAD)
		q7_ipc(TID_NONE, WAIT_FOR_THREAD, 0);
	printf("HEAPC: taking %d MiB over its life.\n", (int)(LIFETIME_BYTES >> 20));

	const clock_t t0 = clock();
	busy(10000000);
	const clock_t t1 = clock();
	busy(20000000);
	const clock_t t2 = clock();
	/* 2 instructions a turn at one instruction a nanosecond (the boot
	 * tests' counted clock): 20 ms, and more for the other tasks' slices. */
	verdict_check(&v, t1 - t0 >= 20000 && t1 - t0 < 500000, "a busy loop of 20 ms takes %lld us by clock()",
		      (long long)(t1 - t0));
	verdict_check(&v, (t2 - t1) * 10 >= (t1 - t0) * 15 && (t2 - t1) * 10 <= (t1 - t0) * 25,
		      "one twice as long takes %lld us, 1.5 to 2.5 times as long", (long long)(t2 - t1));
	struct timespec ts;
	const int r = clock_gettime(CLOCK_MONOTONIC, &ts);
	const long long us = (long long)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
	verdict_check(&v, r == 0 && us >= t2 && us - t2 < CLOCKS_PER_SEC && ts.tv_nsec < 1000000000,
		      "clock_gettime(CLOCK_MONOTONIC) agrees with clock()");

	uint32_t seed = 1;
	while (taken < LIFETIME_BYTES) {
		struct slot *s = &slots[next_random() % SLOTS];
		const uint32_t what = next_random() % 4;
		if (!s->p)
			take(s, seed++);
		else if (what == 0)
			regrow(s);
		else
			give_up(s);
	}
	for (int i = 0; i < SLOTS; i++)
		if (slots[i].p)
			give_up(&slots[i]);
	verdict_check(&v, got, "every malloc, calloc and realloc gave a block");
	verdict_check(&v, aligned, "every block is 8-byte aligned");
	verdict_check(&v, kept, "every block kept its bytes, across %u reallocs", reallocs);
	verdict_check(&v, zeroed, "every calloc block was zero");
	verdict_check(&v, taken >= LIFETIME_BYTES, "it took %d MiB in all", (int)(taken >> 20));

	int refused = 0;
	if (atexit(first_handler))
		refused++;
	for (int i = 1; i < ATEXIT_MAX; i++)
		if (atexit(count_handler))
			refused++;
	verdict_check(&v, refused == 0 && atexit(count_handler) != 0, "atexit takes %d handlers, and no more",
		      ATEXIT_MAX);
	exit(3);
}
