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
// size up to HEAP_CACHE_MAX bytes, at most HEAP_CACHE_CHUNKS in all, whose
// chunks stay marked in use (flagged as cached), so that the next request
// of that size takes one back at once. When a request would have to grow
// the heap, the cache goes back to the lists first (at most every cached
// chunk once: a bounded cost), and heap_flush does the same on request.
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
	heap_chunk *prev; // 0xc
};
static_assert(sizeof(heap_chunk) == HEAP_MIN_CHUNK, "a free chunk's record fits the smallest chunk");

struct q7_heap {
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
	heap_chunk *cache[HEAP_CACHE_BINS]; // by size / 8, linked through next
	u32 cached_total;
};

extern "C" {
void *heap_malloc(q7_heap *heap, size_t size);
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
