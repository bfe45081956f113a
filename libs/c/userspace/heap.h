// The heap behind malloc and operator new: an arena from `base` up to `end`,
// which it moves through `move_end` (on the board a request to the pager,
// userspace/sys-userspace/arch-arm/sys_heap.cc). The arena is cut into
// chunks with boundary tags:
//
//   chunk c (8-aligned)   +0  size of the chunk below, if that one is free
//                         +4  size of c | C_INUSE | C_PREV_INUSE
//                         +8  the block handed out (in use), or the free
//                             list's next and prev links (free)
//   c + size              the next chunk; its +0 word is the last word of
//                         c's block while c is in use
//
// Above the last chunk lies the untouched rest of the arena, from `top` to
// `end`; a chunk freed next to it joins it, and when more than
// HEAP_TRIM_BYTES lie there the whole pages above top go back. Free chunks
// sit in segregated lists: HEAP_SL_COUNT lists for each power of two of
// size (sizes below 128 in lists 8 bytes apart), with one bitmap of the
// non-empty lists per power of two and one of the powers, so that finding a
// chunk large enough is a few bit scans and every call costs a bounded
// number of instructions, whatever the heap holds.
//
// Small chunks freed away from the top wait in a cache first: one stack per
// size up to HEAP_CACHE_MAX bytes, whose chunks stay marked in use (flagged
// as cached), so that the next request of that size takes one back at
// once; malloc and free reach it inline (heap_fast below). The cache counts
// the chunks pushed since it was last emptied, at most HEAP_CACHE_CHUNKS:
// the push that finds the count full, and a request that would have to
// grow the heap, first send every cached chunk back to the lists (at most
// HEAP_CACHE_CHUNKS releases: a bounded cost), and heap_flush does the
// same on request.
#pragma once

#include <q7/arch/arm/types.h>
#include <stddef.h>

#define HEAP_ALIGN	8
#define HEAP_SL_LOG	4
#define HEAP_SL_COUNT	(1 << HEAP_SL_LOG)
#define HEAP_FL_COUNT	25 // chunks up to 2^31 bytes
#define HEAP_MIN_CHUNK	16 // header, two links, the next chunk's size word
#define HEAP_TRIM_BYTES (1024 * 1024)
#define HEAP_CACHE_MAX	 264 // the largest chunk the cache takes
#define HEAP_CACHE_BINS	 (HEAP_CACHE_MAX / 8 + 1)
#define HEAP_CACHE_CHUNKS 256 // a flush costs at most this many releases
#define HEAP_GROW_BYTES (32 * 1024) // the least the end moves up by

struct heap_chunk {
	u32 prev_size;	  // 0x0
	u32 size;	  // 0x4: with the two flags below
	heap_chunk *next; // 0x8: free chunks only
	heap_chunk *prev; // 0xc: for a list's first chunk, its list's slot as if a chunk's next
};
static_assert(sizeof(heap_chunk) == HEAP_MIN_CHUNK, "a free chunk's record fits the smallest chunk");

// Its free lists' first chunks point back into `lists`: a heap with free
// chunks stays where it is.
struct q7_heap {
	// First, so that a bin's address is one shifted add of the heap's.
	// Blocks (not chunks: a hit returns one as it is) by their chunk's
	// size / 8, each linked through its first word (its chunk's next).
	void *cache[HEAP_CACHE_BINS];
	// Chunks pushed on the cache since it was last flushed (pops do not
	// count down: one store less on malloc's fast path), so at least as
	// many as it holds; at HEAP_CACHE_CHUNKS the cache is flushed.
	u32 cache_pushes;
	unsigned long base;  // first byte of the arena, page-aligned
	unsigned long limit; // the most `end` may reach
	unsigned long end;   // the end granted so far
	unsigned long top;   // the first byte no chunk holds
	// Asks for the arena to end at new_end (page-aligned, between base
	// and limit); false if it may not.
	bool (*move_end)(q7_heap *heap, unsigned long new_end);
	// A pointer that free or realloc was given and this heap never handed
	// out, or has had back already: `what` says which call. On the board
	// it ends the task; the heap's tests record it, and the call then does
	// nothing.
	void (*bad_pointer)(const char *what, void *ptr);
	u32 fl_bitmap;
	u32 sl_bitmap[HEAP_FL_COUNT];
	heap_chunk *lists[HEAP_FL_COUNT][HEAP_SL_COUNT];
};

#define HEAP_C_INUSE	    1u
#define HEAP_C_PREV_INUSE   2u
#define HEAP_C_CACHED	    4u // in use as far as its neighbours know, but in the cache
#define HEAP_BLOCK_OFFSET   8  // a chunk starts this far below its block
#define HEAP_OVERHEAD	    4  // a block reaches this far into the next chunk

extern "C" {
void *heap_malloc(q7_heap *heap, size_t size);
// heap_malloc past the cache; heap_free of a chunk checked already that the
// cache does not take; heap_free of anything else. The heap comes last, so
// that the inline paths pass the caller's argument on in the register it
// came in.
void *heap_malloc_uncached(size_t size, q7_heap *heap);
void heap_free_checked(heap_chunk *c, q7_heap *heap);
void heap_free_slow(void *ptr, q7_heap *heap);
void *heap_memalign(q7_heap *heap, size_t align, size_t size);
void *heap_realloc(q7_heap *heap, void *ptr, size_t size);
void heap_free(q7_heap *heap, void *ptr);
// The cached chunks back to the free lists and the top, pages given back.
void heap_flush(q7_heap *heap);
// Bytes the block at ptr may hold (at least what was asked for).
size_t heap_usable_size(const void *ptr);

// The task's own heap: from TASK_HEAP_BASE, grown and shrunk by its pager.
extern q7_heap __q7_heap;
}

// The fast paths, inlined into malloc and free so that a cached block costs
// no call beyond the caller's own.
namespace heap_fast {

// x rotated right by 3 bits: a multiple of 8 becomes x / 8, anything else
// one of the highest values (one ror on the board).
inline unsigned long rotr3(unsigned long x)
{
	return (x >> 3) | (x << (8 * sizeof x - 3));
}

// 5 to 260 bytes come from the cache, from the stack of chunks of
// (n + 11) / 8 * 8 bytes: 16 to 264. 15 instructions on a hit; free puts a
// block in the cache in 36.
[[gnu::always_inline]] inline void *malloc(q7_heap *h, size_t n)
{
	if (n - 5 <= HEAP_CACHE_MAX - HEAP_OVERHEAD - 5) {
		const size_t i = (n + HEAP_OVERHEAD + HEAP_ALIGN - 1) >> 3;
		if (void *p = h->cache[i]) {
			h->cache[i] = *(void **)p;
			((u32 *)p)[-1] &= ~HEAP_C_CACHED;
			return p;
		}
	}
	return heap_malloc_uncached(n, h);
}

// The cheap checks of a block in use, each a compare or two: inside the
// heap's chunks and aligned (one compare, a null pointer included), marked
// in use and not cached with a size of at least a chunk that ends inside
// the heap (one compare of the size word less its flags), and a next chunk
// that knows it is in use. A block that passes and fits the cache goes
// there; any other goes on to heap_free_checked, a bad one to heap_free_slow,
// which reports it.
[[gnu::always_inline]] inline void free(q7_heap *h, void *ptr)
{
	const unsigned long p = (unsigned long)ptr, base = h->base, top = h->top;
	// p a multiple of 8 from base + 8 to top: its header word lies below
	// the top. (No bound wraps: top >= base.)
	if (rotr3(p - base - HEAP_BLOCK_OFFSET) < (top - base) >> 3) {
		u32 *const size = (u32 *)p - 1; // the chunk's size word
		// The size less 16 when the flags are right (in use, not cached),
		// else no multiple of 8 or, for a size below 16, a wrapped one;
		// the chunk must end below the top (size - 8 < top - p, as
		// multiples of 8; p may be the top itself): one right below it
		// joins the top, which heap_free_slow's checks lead to.
		const unsigned long t = (unsigned long)(*size & ~HEAP_C_PREV_INUSE) - (HEAP_MIN_CHUNK + HEAP_C_INUSE);
		const unsigned long room = top - p;
		// The next chunk's size word, t + 12 bytes past p.
		if (room && rotr3(t) < (room >> 3) - 1 && (*(u32 *)(p + t + 12) & HEAP_C_PREV_INUSE)) {
			// Cached: a chunk the cache takes, while the cache is not
			// due a flush.
			const u32 pushes = h->cache_pushes; // read before the stores, which might alias it
			if (t <= HEAP_CACHE_MAX - HEAP_MIN_CHUNK && pushes < HEAP_CACHE_CHUNKS) {
				// Bin (t + 16) / 8, at t / 8 + 2 words: t is a multiple of 8.
				void **bin = (void **)((char *)h->cache + t / (8 / sizeof(void *)) +
						       HEAP_MIN_CHUNK / 8 * sizeof(void *));
				*size |= HEAP_C_CACHED;
				*(void **)ptr = *bin;
				*bin = ptr;
				h->cache_pushes = pushes + 1;
				return;
			}
			heap_free_checked((heap_chunk *)(p - HEAP_BLOCK_OFFSET), h);
			return;
		}
	}
	heap_free_slow(ptr, h);
}

} // namespace heap_fast
