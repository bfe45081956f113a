// A memory cache: one block the caller owns, carved in place into a header,
// an occupancy bitmap and equal-sized object slots.
#pragma once

#include <q7/arch/arm/types.h>
#include <q7/lib/list.h>
#include <stddef.h>

struct mem_cache {
	list_head list;		   // 0x00: the owner's link; the cache never uses it
	int total;		   // 0x08: number of slots
	int free;		   // 0x0c: slots not in use
	unsigned long start;	   // 0x10: address of slot 0
	unsigned long end;	   // 0x14: first address after the block
	unsigned long struct_size; // 0x18: bytes per slot
	u32 *bitmap;		   // 0x1c: bit set = slot in use
};
static_assert(sizeof(mem_cache) == 32);
static_assert(offsetof(mem_cache, bitmap) == 0x1c);

// Builds a cache in [start, start + cache_size); returns the header (at
// start) or none. A non-zero `aligned` puts slot 0 on a multiple of
// struct_size, which must then be a power of two.
mem_cache *mem_cache_init(void *start, int cache_size, int struct_size, unsigned int aligned);
// The lowest free slot, contents untouched; none when the cache is full.
void *mem_cache_alloc(mem_cache *cache);
void *mem_cache_zalloc(mem_cache *cache);
// 0, or -1 (with a message) for an address that is not a slot in use.
int mem_cache_free(mem_cache *cache, void *addr);
// mem_cache_free once the caller has divided addr's offset from slot 0 by
// the slot size: `index`, which the checks then confirm.
int mem_cache_free_slot(mem_cache *cache, void *addr, unsigned long index);

// mem_cache_free for a cache whose slots are `size` bytes, a constant: the
// division becomes a multiplication.
template <unsigned long size>
static inline int mem_cache_free_sized(mem_cache *cache, void *addr)
{
	return mem_cache_free_slot(cache, addr, ((unsigned long)addr - cache->start) / size);
}

// Scans from bit 0 so that allocation always takes the lowest free slot:
// full words are passed over whole, and the lowest clear bit of the first
// other word is found by counting zeros. Inline for mem_cache_alloc_sized.
static inline int find_and_set_first_free_bit(u32 *word, unsigned int limit)
{
	for (unsigned int w = 0; w * 32 < limit; w++) {
		if (word[w] == ~0U)
			continue;
		unsigned int i = w * 32 + (unsigned int)__builtin_ctz(~word[w]);
		if (i >= limit)
			return -1;
		word[w] |= 1U << (i % 32);
		return (int)i;
	}
	return -1;
}

int check_and_clear_bit(u32 *word, int bit);

// mem_cache_alloc for a cache whose slots are `size` bytes, inline for an
// owner's fast path. A cache whose count and bitmap disagree is handed to
// mem_cache_alloc, which reports it.
template <unsigned long size>
static inline void *mem_cache_alloc_sized(mem_cache *cache)
{
	if (cache->free <= 0)
		return 0;
	int bit = find_and_set_first_free_bit(cache->bitmap, cache->total);
	if (bit < 0)
		return mem_cache_alloc(cache);
	cache->free--;
	return (void *)(cache->start + (unsigned long)bit * size);
}

static inline int mem_cache_is_empty(mem_cache *cache)
{
	return cache->free == cache->total;
}

static inline int mem_cache_total_empty(mem_cache *cache)
{
	return cache->free;
}
