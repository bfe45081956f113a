// Bitmaps over the frames of the page allocator's range. A flat one is a bit
// per frame; a frame_bits adds summary levels above it, so that the lowest
// set bit at or above a frame, or the highest at or below one, takes a few
// words whatever the range: bit j of level k + 1 is set when word j of level
// k is not zero.
#pragma once

#include <q7/arch/arm/types.h>

// Four levels of 32 cover 2^20 frames, all of a 32-bit physical space.
#define FRAME_BITS_LEVELS 4

static inline u32 bitmap_words(u32 bits)
{
	return (bits + 31) / 32;
}

static inline bool test_frame_bit(const u32 *map, u32 i)
{
	return map[i / 32] & (1u << (i % 32));
}

static inline void set_frame_bit(u32 *map, u32 i)
{
	map[i / 32] |= 1u << (i % 32);
}

static inline void clear_frame_bit(u32 *map, u32 i)
{
	map[i / 32] &= ~(1u << (i % 32));
}

struct frame_bits {
	u32 *level[FRAME_BITS_LEVELS]; // level[0]: a bit per frame
	u32 bits[FRAME_BITS_LEVELS];   // bits of each level
	u32 levels;		       // in use; the top one is a single word
};

// Words of every level of a frame_bits over `frames` frames.
static inline u32 frame_bits_words(u32 frames)
{
	u32 words = 0;
	for (u32 n = frames;; n = bitmap_words(n)) {
		words += bitmap_words(n);
		if (n <= 32)
			return words;
	}
}

// Lays out a frame_bits over `frames` frames in the frame_bits_words(frames)
// words at `words`, which the caller has cleared.
static inline void frame_bits_init(frame_bits *b, u32 frames, u32 *words)
{
	b->levels = 0;
	for (u32 n = frames;; n = bitmap_words(n)) {
		b->level[b->levels] = words;
		b->bits[b->levels++] = n;
		words += bitmap_words(n);
		if (n <= 32)
			return;
	}
}

static inline void frame_bits_set(frame_bits *b, u32 i)
{
	for (u32 k = 0; k < b->levels; k++, i /= 32) {
		u32 *w = &b->level[k][i / 32];
		u32 was = *w;
		*w = was | 1u << (i % 32);
		if (was)
			return;
	}
}

static inline void frame_bits_clear(frame_bits *b, u32 i)
{
	for (u32 k = 0; k < b->levels; k++, i /= 32) {
		u32 *w = &b->level[k][i / 32];
		*w &= ~(1u << (i % 32));
		if (*w)
			return;
	}
}

// The lowest set bit at or above i, or -1.
static inline int frame_bits_next(const frame_bits *b, u32 i)
{
	u32 k = 0;
	for (;;) {
		if (i >= b->bits[k])
			return -1;
		u32 m = b->level[k][i / 32] & (~0u << (i % 32));
		if (m) {
			i = (i & ~31u) | (u32)__builtin_ctz(m);
			break;
		}
		if (k + 1 == b->levels)
			return -1;
		i = i / 32 + 1;
		k++;
	}
	while (k--)
		i = i * 32 | (u32)__builtin_ctz(b->level[k][i]);
	return (int)i;
}

// The highest set bit at or below i (i below the frame count), or -1.
static inline int frame_bits_prev(const frame_bits *b, u32 i)
{
	u32 k = 0;
	for (;;) {
		u32 m = b->level[k][i / 32] & (~0u >> (31 - i % 32));
		if (m) {
			i = (i & ~31u) | (31 - (u32)__builtin_clz(m));
			break;
		}
		if (i < 32 || k + 1 == b->levels)
			return -1;
		i = i / 32 - 1;
		k++;
	}
	while (k--)
		i = i * 32 | (31 - (u32)__builtin_clz(b->level[k][i]));
	return (int)i;
}
