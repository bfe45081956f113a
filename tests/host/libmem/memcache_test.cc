// Memory caches: capacity arithmetic, slot order, and every refused request.
#include "fixture.h"

#include <memcache/memcache.h>

#include <cstring>

using namespace libmem_test;

namespace {

alignas(4096) u8 block[2 * 4096];

u32 at(u32 offset)
{
	return (u32)(uintptr_t)block + offset;
}

const char TOO_SMALL[] = "Cache too small for given struct_size\n";
const char INVALID[] = "Invalid parameters.\n";

struct cache_test : twin_test {
	void SetUp() override
	{
		twin_test::SetUp();
		memset(block, 0xaa, sizeof block);
	}
	mem_cache *page_of_records() { return mem_cache_init(block, 4096, 24, 0); }
};

struct capacity_case {
	u32 offset; // of the block from a page boundary
	int cache_size, struct_size;
	unsigned aligned;
	int total; // -1: refused with `message`
	u32 slot0; // offset of slot 0 from the block
	const char *message;
};

const capacity_case capacity_cases[] = {
	{0, 4096, 24, 0, 167, 56, nullptr}, // the page allocator's record page
	{0, 80, 24, 0, 1, 36, nullptr},
	{0, 79, 24, 0, -1, 0, TOO_SMALL}, // refused after the bitmap is counted
	{0, 56, 24, 0, -1, 0, TOO_SMALL},
	{0, 55, 24, 0, -1, 0, TOO_SMALL}, // refused by the first size check
	{0, 0, 24, 0, -1, 0, TOO_SMALL},
	{0, -1, 24, 0, -1, 0, INVALID},
	{0, 4096, -1, 0, -1, 0, INVALID},
	{0, 4096, 0, 0, -1, 0, INVALID}, // a zero slot size is refused too
	// Aligned: slot 0 moves from +40 to +64, which costs one slot.
	{0, 4096, 64, 1, 61, 64, nullptr},
	// Aligned and already on a multiple: nothing lost.
	{0, 4096, 8, 1, 499, 96, nullptr},
	// Aligned from a start 4 bytes into a page: slot 0 at page + 44 rounds
	// up to page + 48.
	{4, 1024, 16, 1, 60, 44, nullptr},
	// The alignment shift eats the one slot; the cache exists but is full.
	{0, 100, 32, 1, 0, 64, nullptr},
};

} // namespace

TEST_F(cache_test, capacity_follows_the_block_layout)
{
	for (const capacity_case &c : capacity_cases) {
		SCOPED_TRACE(testing::Message() << "size " << c.cache_size << " slot " << c.struct_size
						<< " aligned " << c.aligned);
		sim::reset();
		memset(block, 0xaa, sizeof block);
		u8 *start = block + c.offset;
		mem_cache *cache = mem_cache_init(start, c.cache_size, c.struct_size, c.aligned);
		if (c.total < 0) {
			EXPECT_EQ(cache, nullptr);
			EXPECT_EQ(sim::console(), wire(c.message));
			for (u8 b : block)
				ASSERT_EQ(b, 0xaa) << "a refused cache wrote into its block";
			continue;
		}
		ASSERT_EQ((void *)cache, (void *)start);
		EXPECT_EQ(sim::console(), "");
		EXPECT_EQ(cache->total, c.total);
		EXPECT_EQ(cache->free, c.total);
		EXPECT_EQ(cache->start, (u32)(uintptr_t)start + c.slot0);
		EXPECT_EQ(cache->end, (u32)(uintptr_t)start + c.cache_size);
		EXPECT_EQ(cache->struct_size, (u32)c.struct_size);
		EXPECT_EQ((void *)cache->bitmap, (void *)(start + 32));
		EXPECT_EQ(cache->list.next, &cache->list);
		EXPECT_EQ(cache->list.prev, &cache->list);
		if (c.aligned) {
			EXPECT_EQ(cache->start % c.struct_size, 0u);
		}
		// Every slot lies inside the block, and the last one can be had.
		EXPECT_LE(cache->start + (u32)c.total * c.struct_size, cache->end);
		void *last = nullptr;
		for (int i = 0; i < c.total; i++)
			last = mem_cache_alloc(cache);
		if (c.total) {
			EXPECT_EQ(last, (void *)(uintptr_t)(cache->start + (c.total - 1) * c.struct_size));
		}
		EXPECT_EQ(mem_cache_alloc(cache), nullptr);
	}
}

TEST_F(cache_test, block_at_the_top_of_the_address_space_is_refused)
{
	EXPECT_EQ(mem_cache_init((void *)0xffffffffu, 4096, 24, 0), nullptr);
	EXPECT_EQ(sim::console(), wire(INVALID));
}

TEST_F(cache_test, allocation_takes_the_lowest_free_slot)
{
	mem_cache *cache = page_of_records();
	void *s0 = mem_cache_alloc(cache), *s1 = mem_cache_alloc(cache), *s2 = mem_cache_alloc(cache);
	EXPECT_EQ(s0, (void *)(uintptr_t)at(56));
	EXPECT_EQ(s1, (void *)(uintptr_t)at(80));
	EXPECT_EQ(s2, (void *)(uintptr_t)at(104));
	EXPECT_EQ(mem_cache_free(cache, s1), 0);
	EXPECT_EQ(mem_cache_alloc(cache), s1);
	EXPECT_EQ(mem_cache_total_empty(cache), 164);

	// Slots are handed out untouched.
	EXPECT_EQ(*(u8 *)s0, 0xaa);
}

TEST_F(cache_test, full_cache_refuses_silently_and_empties_again)
{
	mem_cache *cache = page_of_records();
	EXPECT_EQ(mem_cache_is_empty(cache), 1);
	EXPECT_EQ(mem_cache_total_empty(cache), 167);

	std::vector<void *> slots;
	for (int i = 0; i < 167; i++)
		slots.push_back(mem_cache_alloc(cache));
	EXPECT_EQ(slots.back(), (void *)(uintptr_t)at(56 + 166 * 24));
	EXPECT_EQ(mem_cache_total_empty(cache), 0);
	EXPECT_EQ(mem_cache_is_empty(cache), 0);
	EXPECT_EQ(mem_cache_alloc(cache), nullptr);
	EXPECT_EQ(mem_cache_zalloc(cache), nullptr);
	EXPECT_EQ(cache->free, 0);
	EXPECT_EQ(sim::console(), "");

	for (size_t i = 0; i < slots.size(); i++) {
		EXPECT_EQ(mem_cache_is_empty(cache), 0);
		ASSERT_EQ(mem_cache_free(cache, slots[i]), 0);
	}
	EXPECT_EQ(mem_cache_is_empty(cache), 1);
	EXPECT_EQ(mem_cache_total_empty(cache), 167);
}

TEST_F(cache_test, zalloc_clears_exactly_one_slot)
{
	mem_cache *cache = page_of_records();
	mem_cache_alloc(cache);
	u8 *slot = (u8 *)mem_cache_zalloc(cache);
	ASSERT_EQ(slot, block + 80);
	for (int i = 0; i < 24; i++)
		EXPECT_EQ(slot[i], 0) << i;
	EXPECT_EQ(slot[24], 0xaa);
	EXPECT_EQ(slot[-1], 0xaa);
}

TEST_F(cache_test, refused_frees_name_their_reason_and_change_nothing)
{
	const std::string outside = "Error: This address doesn't belong to this cache.\n";
	const std::string unaligned =
		"Error: This address is not aligned on a predefined structure address in this cache.\n";
	const std::string twice =
		"Error: Anomaly in cache occupied state:\nTrying to free already free structure.\n";
	struct {
		u32 offset;
		const std::string &message;
	} cases[] = {
		{0, outside},	 // the header
		{55, outside},	 // just below slot 0
		{4096, outside}, // the block's end
		{5000, outside},
		{57, unaligned},	// one byte into slot 0
		{80, twice},		// slot 1, never allocated
		{56 + 167 * 24, twice}, // a slot-sized step into the left-over tail
	};
	mem_cache *cache = page_of_records();
	mem_cache_alloc(cache);
	for (auto &c : cases) {
		SCOPED_TRACE(c.offset);
		sim::reset();
		EXPECT_EQ(mem_cache_free(cache, (void *)(uintptr_t)at(c.offset)), -1);
		EXPECT_EQ(sim::console(), wire(c.message));
		EXPECT_EQ(cache->free, 166);
		EXPECT_EQ(cache->bitmap[0], 1u);
	}

	// A second free of the same slot.
	sim::reset();
	EXPECT_EQ(mem_cache_free(cache, block + 56), 0);
	EXPECT_EQ(mem_cache_free(cache, block + 56), -1);
	EXPECT_EQ(sim::console(), wire(twice));
	EXPECT_EQ(cache->free, 167);
}

TEST_F(cache_test, free_count_beyond_total_is_reported_after_the_fact)
{
	mem_cache *cache = page_of_records();
	void *slot = mem_cache_alloc(cache);
	cache->free = cache->total; // a count that has drifted
	EXPECT_EQ(mem_cache_free(cache, slot), -1);
	EXPECT_EQ(sim::console(),
		  wire("Error: Anomaly in cache occupied state:\nMore free elements than total.\n"));
	// The bit and the count have changed all the same.
	EXPECT_EQ(cache->bitmap[0], 0u);
	EXPECT_EQ(cache->free, 168);
}

TEST_F(cache_test, full_bitmap_with_free_slots_is_a_bug)
{
	mem_cache *cache = page_of_records();
	for (int i = 0; i < 6; i++)
		cache->bitmap[i] = 0xffffffff;
	EXPECT_DEATH(mem_cache_alloc(cache),
		     "Error: Anomaly in cache occupied state.\n\rBitmap full although cache->free > 0\n\r"
		     "BUG in file: memcache/memcache.cc function: mem_cache_alloc line: [0-9]+");
}

TEST(cache_bits, scan_stops_at_the_limit_and_crosses_words)
{
	u32 words[2] = {0xffffffff, 0x7f}; // bits 0..38 set
	EXPECT_EQ(find_and_set_first_free_bit(words, 39), -1);
	EXPECT_EQ(words[1], 0x7fu);
	EXPECT_EQ(find_and_set_first_free_bit(words, 40), 39);
	EXPECT_EQ(words[1], 0xffu);
	EXPECT_EQ(check_and_clear_bit(words, 32), 0);
	EXPECT_EQ(words[1], 0xfeu);
	EXPECT_EQ(check_and_clear_bit(words, 32), -1);
	EXPECT_EQ(words[1], 0xfeu);
	EXPECT_EQ(find_and_set_first_free_bit(words, 64), 32);
}
