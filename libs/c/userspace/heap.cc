// The heap's chunks and free lists (heap.h says the layout). No call walks
// the heap: each finds its chunk with bit scans over the lists' bitmaps and
// touches at most the chunk's two neighbours.
#include "heap.h"
#include "words.h"

#include <q7/abi/layout.h>

namespace {

constexpr u32 C_INUSE = HEAP_C_INUSE;
constexpr u32 C_PREV_INUSE = HEAP_C_PREV_INUSE;
constexpr u32 C_CACHED = HEAP_C_CACHED;
constexpr u32 C_FLAGS = 7u;
// A chunk starts 8 bytes before its block; its block reaches 4 bytes into
// the next chunk.
constexpr u32 BLOCK_OFFSET = HEAP_BLOCK_OFFSET;
constexpr u32 OVERHEAD = HEAP_OVERHEAD;
// Larger requests could not be told from a wrapped size.
constexpr size_t MAX_REQUEST = 0x7fff0000u;

inline u32 chunk_size(const heap_chunk *c)
{
	return c->size & ~C_FLAGS;
}

inline heap_chunk *at(unsigned long a)
{
	return (heap_chunk *)a;
}

inline unsigned long addr(const void *p)
{
	return (unsigned long)p;
}

inline heap_chunk *next_chunk(heap_chunk *c)
{
	return at(addr(c) + chunk_size(c));
}

inline void *block_of(heap_chunk *c)
{
	return (void *)(addr(c) + BLOCK_OFFSET);
}

inline heap_chunk *chunk_of(const void *p)
{
	return at(addr(p) - BLOCK_OFFSET);
}

inline unsigned long page_up(unsigned long a)
{
	return (a + PAGE_MASK) & ~(unsigned long)PAGE_MASK;
}

// The chunk size a request needs: its bytes and the header word, in
// multiples of 8, at least the smallest chunk.
inline u32 request_size(size_t n)
{
	u32 s = (u32)(n + OVERHEAD + HEAP_ALIGN - 1) & ~(u32)(HEAP_ALIGN - 1);
	return s < HEAP_MIN_CHUNK ? HEAP_MIN_CHUNK : s;
}

// The list a chunk of `size` bytes belongs in: below 128 bytes one list per
// 8 bytes, above HEAP_SL_COUNT lists per power of two.
inline void list_index(u32 size, u32 *fl, u32 *sl)
{
	if (size < (1u << (HEAP_SL_LOG + 3))) {
		*fl = 0;
		*sl = size >> 3;
		return;
	}
	const u32 f = 31 - (u32)__builtin_clz(size);
	*fl = f - (HEAP_SL_LOG + 2);
	*sl = (size >> (f - HEAP_SL_LOG)) & (HEAP_SL_COUNT - 1);
}

// The first list whose every chunk holds `size`: `size` rounded up to the
// next list's least size.
inline void search_index(u32 size, u32 *fl, u32 *sl)
{
	if (size >= (1u << (HEAP_SL_LOG + 3)))
		size += (1u << (31 - __builtin_clz(size) - HEAP_SL_LOG)) - 1;
	list_index(size, fl, sl);
}

// A list's first chunk has for prev the list's own slot, taken for a chunk
// whose next link it is: unlinking a chunk then stores through prev alike
// for every chunk, and only a list left empty needs its index, which the
// slot's place in the table gives without the size's bit scans.
inline heap_chunk *slot_chunk(heap_chunk **slot)
{
	return at(addr(slot) - offsetof(heap_chunk, next));
}

// The chunk's next link or, for a list's first chunk, the list's slot. As a
// plain pointer to a pointer, so that the compiler takes a store through it
// to reach the slots too.
inline heap_chunk **next_link(heap_chunk *c)
{
	return (heap_chunk **)(addr(c) + offsetof(heap_chunk, next));
}

[[gnu::always_inline]] inline void unlink_free(q7_heap *h, heap_chunk *c)
{
	heap_chunk *const next = c->next, *const prev = c->prev;
	if (next) {
		next->prev = prev;
	}
	*next_link(prev) = next;
	if (!next) {
		// The last of its list: if prev is a slot, the list is empty.
		const unsigned long slot = (addr(next_link(prev)) - addr(h->lists)) / sizeof(heap_chunk *);
		if (slot < HEAP_FL_COUNT * HEAP_SL_COUNT) {
			const u32 fl = (u32)slot / HEAP_SL_COUNT, sl = (u32)slot % HEAP_SL_COUNT;
			h->sl_bitmap[fl] &= ~(1u << sl);
			if (!h->sl_bitmap[fl])
				h->fl_bitmap &= ~(1u << fl);
		}
	}
}

// Chunk c of `size` bytes, free, at the head of its list. Its header and
// footer are the caller's.
[[gnu::always_inline]] inline void link_free(q7_heap *h, heap_chunk *c, u32 size)
{
	u32 fl, sl;
	list_index(size, &fl, &sl);
	heap_chunk **const slot = &h->lists[fl][sl];
	heap_chunk *first = *slot;
	c->next = first;
	c->prev = slot_chunk(slot);
	if (first)
		first->prev = c;
	*slot = c;
	h->sl_bitmap[fl] |= 1u << sl;
	h->fl_bitmap |= 1u << fl;
}

// Chunk c of `size` bytes becomes free below a chunk that knew it free
// already (its prev flag clear): the header and footer written, c listed.
[[gnu::always_inline]] inline void insert_free_below_free(q7_heap *h, heap_chunk *c, u32 size)
{
	c->size = size | C_PREV_INUSE;
	at(addr(c) + size)->prev_size = size;
	link_free(h, c, size);
}

// Chunk c of `size` bytes becomes free: its header and footer written, the
// next chunk told, and c put in its list. Its neighbours are in use.
[[gnu::always_inline]] inline void insert_free(q7_heap *h, heap_chunk *c, u32 size)
{
	at(addr(c) + size)->size &= ~C_PREV_INUSE;
	insert_free_below_free(h, c, size);
}

// A free chunk of at least `size` bytes, out of its list; none if no list
// has one.
[[gnu::always_inline]] inline heap_chunk *take_free(q7_heap *h, u32 size)
{
	u32 fl, sl;
	search_index(size, &fl, &sl);
	if (fl >= HEAP_FL_COUNT)
		return nullptr;
	u32 bits = h->sl_bitmap[fl] & (~0u << sl);
	if (!bits) {
		const u32 fls = fl + 1 < 32 ? h->fl_bitmap & (~0u << (fl + 1)) : 0;
		if (!fls)
			return nullptr;
		fl = (u32)__builtin_ctz(fls);
		bits = h->sl_bitmap[fl];
	}
	sl = (u32)__builtin_ctz(bits);
	// The list's first chunk: nothing before it to relink.
	heap_chunk **const slot = &h->lists[fl][sl];
	heap_chunk *c = *slot;
	*slot = c->next;
	if (c->next) {
		c->next->prev = slot_chunk(slot);
	} else {
		h->sl_bitmap[fl] &= ~(1u << sl);
		if (!h->sl_bitmap[fl])
			h->fl_bitmap &= ~(1u << fl);
	}
	return c;
}

// Chunk c, in use, keeps `size` bytes; what lies beyond, if a chunk's
// worth, becomes a free chunk (joining a free next chunk or the top).
void give_back_tail(q7_heap *h, heap_chunk *c, u32 size);

// Marks c, of `size` bytes, in use (its prev flag kept) and tells the next
// chunk, which may be the top.
inline void set_in_use(heap_chunk *c, u32 size)
{
	c->size = size | (c->size & C_PREV_INUSE) | C_INUSE;
	heap_chunk *n = at(addr(c) + size);
	n->size |= C_PREV_INUSE;
}

// Moves the end so that `need` bytes above top fit under it, by at least
// HEAP_GROW_BYTES; false when the limit or the pager says no.
bool grow(q7_heap *h, u32 need)
{
	if (need > h->limit - h->top)
		return false;
	unsigned long want = page_up(h->top + need);
	unsigned long end = want < h->end + HEAP_GROW_BYTES ? h->end + HEAP_GROW_BYTES : want;
	if (end > h->limit)
		end = want;
	if (!h->move_end(h, end))
		return false;
	h->end = end;
	return true;
}

// A chunk of `size` bytes cut from the top. The chunk's block reaches
// OVERHEAD bytes past it, and the top keeps room for a header.
heap_chunk *take_top(q7_heap *h, u32 size)
{
	const u32 need = size + BLOCK_OFFSET;
	if (h->end - h->top < need && !grow(h, need))
		return nullptr;
	heap_chunk *c = at(h->top);
	h->top += size;
	// The chunk below the top is never free: it would have joined it.
	c->size = size | C_PREV_INUSE | C_INUSE;
	at(h->top)->size = C_PREV_INUSE;
	return c;
}

// The top has grown past HEAP_TRIM_BYTES: the whole pages above it go back.
void trim(q7_heap *h)
{
	const unsigned long end = page_up(h->top + BLOCK_OFFSET);
	if (h->end - h->top <= HEAP_TRIM_BYTES || end >= h->end)
		return;
	if (h->move_end(h, end))
		h->end = end;
}

// Chunk c, whose header says it is in use, becomes free and joins its free
// neighbours, or the top.
void release(q7_heap *h, heap_chunk *c)
{
	u32 size = chunk_size(c);
	// Cleared first: if c joins the chunk below, its header is left inside
	// a free chunk, and must not pass for a block in use.
	c->size &= ~C_INUSE;
	if (!(c->size & C_PREV_INUSE)) {
		heap_chunk *p = at(addr(c) - c->prev_size);
		unlink_free(h, p);
		size += chunk_size(p);
		c = p;
	}
	heap_chunk *n = at(addr(c) + size);
	if (addr(n) == h->top) {
		h->top = addr(c);
		c->size = C_PREV_INUSE;
		trim(h);
		return;
	}
	if (!(n->size & C_INUSE)) {
		// The chunk above n knows already that its neighbour is free.
		unlink_free(h, n);
		insert_free_below_free(h, c, size + chunk_size(n));
		return;
	}
	insert_free(h, c, size);
}

void give_back_tail(q7_heap *h, heap_chunk *c, u32 size)
{
	const u32 have = chunk_size(c);
	if (have - size < HEAP_MIN_CHUNK)
		return;
	c->size = size | (c->size & C_PREV_INUSE) | C_INUSE;
	heap_chunk *rest = at(addr(c) + size);
	rest->size = (have - size) | C_PREV_INUSE | C_INUSE;
	release(h, rest);
}

// Out of line: the checks that call it stay short.
[[gnu::noinline]] void bad(q7_heap *h, const char *what, void *ptr)
{
	h->bad_pointer(what, ptr);
}

// The chunk of a block handed out and not yet given back; none after
// reporting `ptr` as bad. Cheap checks only: inside the heap's chunks,
// aligned, marked in use and not cached, of a size that ends inside the heap at a chunk
// that knows it is in use.
[[gnu::always_inline]] inline heap_chunk *checked_chunk(q7_heap *h, void *ptr, const char *what)
{
	const unsigned long p = addr(ptr);
	if (!(p & (HEAP_ALIGN - 1)) && p >= h->base + BLOCK_OFFSET && p < h->top) {
		heap_chunk *c = chunk_of(ptr);
		const u32 size = chunk_size(c);
		if ((c->size & (C_INUSE | C_CACHED)) == C_INUSE && size >= HEAP_MIN_CHUNK && size <= h->top - addr(c) &&
		    (next_chunk(c)->size & C_PREV_INUSE))
			return c;
	}
	bad(h, what, ptr);
	return nullptr;
}

void flush(q7_heap *h)
{
	if (!h->cache_pushes)
		return;
	for (u32 i = 0; i < HEAP_CACHE_BINS; i++) {
		while (void *p = h->cache[i]) {
			h->cache[i] = *(void **)p;
			heap_chunk *c = chunk_of(p);
			c->size &= ~C_CACHED;
			release(h, c);
		}
	}
	h->cache_pushes = 0;
}

void *allocate(q7_heap *h, u32 size)
{
	heap_chunk *c = take_free(h, size);
	if (!c && h->cache_pushes && h->end - h->top < size + BLOCK_OFFSET) {
		// Before the heap grows, what the cache holds may serve.
		flush(h);
		c = take_free(h, size);
	}
	if (c) {
		// What c holds beyond `size`, if a chunk's worth, goes straight
		// back to a list: its neighbours are c and the chunk that followed
		// c, in use (no two free chunks touch, and none touches the top),
		// which knew c free and so needs only its footer moved.
		const u32 have = chunk_size(c);
		if (have - size < HEAP_MIN_CHUNK) {
			set_in_use(c, have);
		} else {
			c->size = size | (c->size & C_PREV_INUSE) | C_INUSE;
			insert_free_below_free(h, at(addr(c) + size), have - size);
		}
		return block_of(c);
	}
	c = take_top(h, size);
	return c ? block_of(c) : nullptr;
}

} // namespace

extern "C" {

void *heap_malloc(q7_heap *h, size_t n)
{
	return heap_fast::malloc(h, n);
}

[[gnu::flatten]] void *heap_malloc_uncached(size_t n, q7_heap *h)
{
	if (n > MAX_REQUEST)
		return nullptr;
	const u32 size = request_size(n);
	if (size <= HEAP_CACHE_MAX) {
		// Requests of 4 bytes or less, which the fast path leaves.
		const u32 i = size >> 3;
		if (void *p = h->cache[i]) {
			h->cache[i] = *(void **)p;
			chunk_of(p)->size &= ~C_CACHED;
			return p;
		}
	}
	return allocate(h, size);
}

void heap_flush(q7_heap *h)
{
	flush(h);
}

void heap_free(q7_heap *h, void *ptr)
{
	heap_fast::free(h, ptr);
}

// What the fast path let through: a null pointer, a bad one, or a good one
// its single compares could not tell from a bad one.
void heap_free_slow(void *ptr, q7_heap *h)
{
	if (!ptr)
		return;
	if (heap_chunk *c = checked_chunk(h, ptr, "free"))
		heap_free_checked(c, h);
}

[[gnu::flatten]] void heap_free_checked(heap_chunk *c, q7_heap *h)
{
	const u32 size = chunk_size(c);
	// A chunk right below the top joins it, so that its pages can go; with
	// a chunk in use below it, that is all there is to do.
	if (addr(c) + size == h->top && (c->size & C_PREV_INUSE)) {
		h->top = addr(c);
		c->size = C_PREV_INUSE;
		if (h->end - h->top > HEAP_TRIM_BYTES)
			trim(h);
		return;
	}
	if (size <= HEAP_CACHE_MAX && addr(c) + size != h->top) {
		// A full cache goes back to the lists first (each cached chunk
		// released once), so that small blocks keep their fast path.
		if (h->cache_pushes >= HEAP_CACHE_CHUNKS)
			flush(h);
		const u32 i = size >> 3;
		c->size |= C_CACHED;
		*(void **)block_of(c) = h->cache[i];
		h->cache[i] = block_of(c);
		h->cache_pushes++;
		return;
	}
	release(h, c);
}

size_t heap_usable_size(const void *ptr)
{
	return chunk_size(chunk_of(ptr)) - OVERHEAD;
}

// In place where the chunk can shrink, or grow into a free next chunk or
// the top; else moved, its bytes copied.
[[gnu::flatten]] void *heap_realloc(q7_heap *h, void *ptr, size_t n)
{
	if (!ptr)
		return heap_malloc(h, n);
	heap_chunk *c = checked_chunk(h, ptr, "realloc");
	if (!c || n > MAX_REQUEST)
		return nullptr;
	const u32 size = request_size(n), have = chunk_size(c);
	if (size <= have) {
		give_back_tail(h, c, size);
		return ptr;
	}
	heap_chunk *next = next_chunk(c);
	if (addr(next) == h->top) {
		const u32 more = size - have;
		if (h->end - h->top >= more + BLOCK_OFFSET || grow(h, more + BLOCK_OFFSET)) {
			h->top += more;
			c->size += more;
			at(h->top)->size = C_PREV_INUSE;
			return ptr;
		}
	} else if (!(next->size & C_INUSE) && have + chunk_size(next) >= size) {
		unlink_free(h, next);
		set_in_use(c, have + chunk_size(next));
		give_back_tail(h, c, size);
		return ptr;
	}
	// Or down into a free chunk below that holds the rest, the bytes moved
	// down over the ranges' overlap: no search and no release.
	if (!(c->size & C_PREV_INUSE)) {
		heap_chunk *below = at(addr(c) - c->prev_size);
		const u32 total = chunk_size(below) + have;
		if (total >= size) {
			unlink_free(h, below);
			// The chunk under a free one is in use: its flag stays.
			below->size = total | C_PREV_INUSE | C_INUSE;
			// Down, so forwards is safe over the overlap.
			q7c_copy_words(block_of(below), ptr, (have - OVERHEAD) / 4);
			give_back_tail(h, below, size);
			return block_of(below);
		}
	}
	void *moved = allocate(h, size);
	if (!moved)
		return nullptr;
	// Both blocks 8-aligned, the bytes a whole number of words.
	q7c_copy_words(moved, ptr, (have - OVERHEAD) / 4);
	release(h, c);
	return moved;
}

// A block of `size` bytes at a multiple of `align` (a power of two): a
// chunk large enough for any placement, whose head before the aligned
// block and tail after it are given back.
void *heap_memalign(q7_heap *h, size_t align, size_t n)
{
	if (align <= HEAP_ALIGN)
		return heap_malloc(h, n);
	if ((align & (align - 1)) || n > MAX_REQUEST || align > MAX_REQUEST - n)
		return nullptr;
	const u32 size = request_size(n);
	void *raw = allocate(h, size + (u32)align + HEAP_MIN_CHUNK);
	if (!raw)
		return nullptr;
	heap_chunk *c = chunk_of(raw);
	unsigned long p = (addr(raw) + align - 1) & ~(unsigned long)(align - 1);
	// The head must be a chunk of its own.
	if (p != addr(raw) && p - addr(raw) < HEAP_MIN_CHUNK)
		p += align;
	if (p != addr(raw)) {
		const u32 head = (u32)(p - addr(raw));
		heap_chunk *a = chunk_of((void *)p);
		a->size = (chunk_size(c) - head) | C_PREV_INUSE | C_INUSE;
		c->size = head | (c->size & C_PREV_INUSE) | C_INUSE;
		release(h, c);
		c = a;
	}
	give_back_tail(h, c, size);
	return block_of(c);
}

} // extern "C"
