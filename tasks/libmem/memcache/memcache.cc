// Fixed-size object caches built in place inside a block the caller owns.
#include <memcache/memcache.h>

#include <q7/lib/bug.h>
#include <stdio.h>
#include <string.h>

namespace {

constexpr int HEADER_SIZE = sizeof(mem_cache);
constexpr unsigned long ALL_ONES = 0xffffffffUL;

inline bool bit_is_set(const u32 *word, unsigned int bit)
{
	return word[bit / 32] & (1U << (bit % 32));
}

mem_cache *too_small(void)
{
	printf("Cache too small for given struct_size\n");
	return 0;
}

} // namespace

// Returns -1 and leaves the word alone when the bit is already clear, which is how
// mem_cache_free_slot detects a double free.
int check_and_clear_bit(u32 *word, int bit)
{
	if (!bit_is_set(word, (unsigned int)bit))
		return -1;
	word[bit / 32] &= ~(1U << (bit % 32));
	return 0;
}

mem_cache *mem_cache_init(void *start, int cache_size, int struct_size, unsigned int aligned)
{
	unsigned long base = (unsigned long)start;

	// A zero struct_size is refused with the other bad arguments: every later
	// step divides by it.
	if (struct_size <= 0 || cache_size < 0 || base == ALL_ONES) {
		printf("Invalid parameters.\n");
		return 0;
	}
	// Signed arithmetic matters: a cache_size below the header size gives a negative room, which
	// is refused here.
	if (cache_size - HEADER_SIZE < struct_size)
		return too_small();

	// For 4096 bytes and 64-byte slots: n is 4064 / 64 = 63, the bitmap takes 2 words (8 bytes),
	// one slot is given up for it, so total is 62 and left is 4056.
	int n = (cache_size - HEADER_SIZE) / struct_size;
	int bwords = n / 32 + (n % 32 ? 1 : 0);
	int bsize = 4 * bwords;
	// The bitmap costs whole slots, always at least one.
	int bwords_in_structs = bsize / struct_size + 1;
	int total = n - bwords_in_structs;
	int left = cache_size - HEADER_SIZE - bsize;
	if (total <= 0 || left <= 0)
		return too_small();

	u32 *bitmap = (u32 *)(base + HEADER_SIZE);
	unsigned long slot0 = base + HEADER_SIZE + bsize;
	if (aligned) {
		unsigned long size = (unsigned long)struct_size;
		// Rounds up to a multiple of size; -size works as a mask only for a power of two. With
		// size 64, 0x1028 becomes 0x1040 and diff is 24.
		unsigned long slot0_aligned = (slot0 + size - 1) & -size;
		unsigned long diff = slot0_aligned - slot0;
		if (diff >= size)
			BUG();
		// The shift is smaller than one slot, so giving up one slot covers it.
		if (diff)
			total--;
		left -= (int)diff;
		slot0 = slot0_aligned;
	}

	mem_cache *cache = (mem_cache *)start;
	INIT_LIST_HEAD(&cache->list);
	cache->start = slot0;
	// left shrank by the same shift, so this is still start + cache_size, which can lie beyond the
	// last slot.
	cache->end = slot0 + left;
	cache->total = total;
	cache->free = total;
	cache->struct_size = struct_size;
	cache->bitmap = bitmap;
	memset(bitmap, 0, bsize);
	return cache;
}

void *mem_cache_alloc(mem_cache *cache)
{
	if (cache->free <= 0)
		return 0;
	cache->free--;
	// The limit keeps the bitmap's spare bits, which have no slot behind them, from being handed
	// out.
	int bit = find_and_set_first_free_bit(cache->bitmap, cache->total);
	if (bit < 0) {
		printf("Error: Anomaly in cache occupied state.\nBitmap full although cache->free > 0\n");
		BUG();
	}
	return (void *)(cache->start + bit * cache->struct_size);
}

void *mem_cache_zalloc(mem_cache *cache)
{
	void *slot = mem_cache_alloc(cache);
	if (slot)
		memset(slot, 0, cache->struct_size);
	return slot;
}

// An address outside the slots gives an index of no meaning, which the
// first check never lets through.
int mem_cache_free(mem_cache *cache, void *addr)
{
	return mem_cache_free_slot(cache, addr, ((unsigned long)addr - cache->start) / cache->struct_size);
}

int mem_cache_free_slot(mem_cache *cache, void *addr, unsigned long index)
{
	unsigned long a = (unsigned long)addr;

	if (a < cache->start || a >= cache->end) {
		printf("Error: This address doesn't belong to this cache.\n");
		return -1;
	}
	// Division rounds down, so multiplying back exposes an address inside a slot: offset 70 with
	// 64-byte slots gives index 1, but 64 is not 70.
	if (cache->start + index * cache->struct_size != a) {
		printf("Error: This address is not aligned on a predefined structure address in this "
		       "cache.\n");
		return -1;
	}
	// Also refuses addresses between the last slot and end, whose bits are never set.
	if (check_and_clear_bit(cache->bitmap, (int)index) < 0) {
		printf("Error: Anomaly in cache occupied state:\nTrying to free already free structure.\n");
		return -1;
	}
	cache->free++;
	if (cache->free > cache->total) {
		printf("Error: Anomaly in cache occupied state:\nMore free elements than total.\n");
		return -1;
	}
	return 0;
}
