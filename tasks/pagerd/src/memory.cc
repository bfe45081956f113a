// Physical memory as the pager sees it: one bank from frame 0 and the page
// array of one record per frame, reached, like every frame the pager maps
// for itself, through its window (q7/lib/window.h).
#include <memory.h>

#include <q7/lib/bug.h>
#include <q7lib/arch/syscalls.h>
#include <stddef.h>
#include <stdio.h>

struct membank membank[1];
page *page_array;

// The map a word at a time: bit f%32 of word f/32 is frame f, and the
// frames past the bank's end are never looked at.
static u32 bank_bits(const page_bitmap *pmap, u32 w, u32 npages)
{
	u32 first = w * 32;
	if (npages - first >= 32)
		return pmap->map[w];
	return pmap->map[w] & ((1u << (npages - first)) - 1);
}

// Just past the highest frame in use of map word w, whose bits are not 0.
static u32 word_used_end(u32 w, u32 bits)
{
	return w * 32 + 32 - (u32)__builtin_clz(bits);
}

// Just past the highest frame in use below npages, or 0 with none in use:
// a scan down from the top word, since the used frames sit at the bottom.
static u32 used_frames_end(const page_bitmap *pmap, u32 npages)
{
	u32 w = (npages + 31) / 32;
	if (w == 0)
		return 0;
	u32 bits = bank_bits(pmap, --w, npages); // the last word may be partial
	if (!bits) {
		w = (u32)(used_words_end(pmap->map, &pmap->map[w]) - pmap->map);
		if (w == 0)
			return 0;
		bits = pmap->map[--w];
	}
	return word_used_end(w, bits);
}

static void mark_used(page_bitmap *pmap, u32 first, u32 end)
{
	for (u32 f = first; f < end; f++)
		pmap->map[f / 32] |= 1u << (f % 32);
}

// The records of `words` map words of free frames from p on, 32 a word: each
// gets an empty list and a count of -1, the rest of the record is left as it
// is. Nearly the whole array is such words, so this is start-up's longest
// loop: on the board 3 instructions a record (the list's address, one store
// of count and next that steps on, one of prev that steps to the next
// record), 96 a word and 2 more a word for the loop.
static void init_free_records(page *p, u32 words)
{
	static_assert(offsetof(page, count) == 0 && offsetof(page, list) == 4);
#ifdef __arm__
	register u32 free_count asm("r2") = (u32)-1;
	register u32 head asm("r3");
	asm volatile("1:\n"
		     "	.rept	32\n"
		     "	add	%[head], %[p], #4\n"
		     "	stmia	%[p]!, {%[free_count], %[head]}\n"
		     "	str	%[head], [%[p]], #20\n"
		     "	.endr\n"
		     "	subs	%[words], %[words], #1\n"
		     "	bne	1b\n"
		     : [p] "+r"(p), [words] "+r"(words), [head] "=&r"(head)
		     : [free_count] "r"(free_count)
		     : "cc", "memory");
#else
	for (u32 i = 0; i < words * 32; i++) {
		p[i].count = -1;
		INIT_LIST_HEAD(&p[i].list);
	}
#endif
}

// The records of n frames (at most 32) from p on, whose map word is bits and
// has a frame in use: each gets an empty list, and a free frame's count is
// -1. A word of 32 used ones is one unrolled run of 3 instructions a record.
static void init_records(page *p, u32 bits, u32 n)
{
	if (n == 32 && bits == ~0u) {
#pragma GCC unroll 32
		for (u32 i = 0; i < 32; i++)
			INIT_LIST_HEAD(&p[i].list);
	} else {
		for (u32 i = 0; i < n; i++) {
			INIT_LIST_HEAD(&p[i].list);
			if (!(bits & (1u << i)))
				p[i].count = -1;
		}
	}
}

// Places the page array in the frames right above the highest frame in use;
// the page allocator then owns everything from membank->free up.
int init_physmem(struct initdata *initdata, struct membank *membank)
{
	page_bitmap *pmap = &initdata->page_map;
	u32 npages = pmap->pfn_end - pmap->pfn_start;

	// Frame numbers, bit numbers and array indices coincide only from frame 0.
	if (pmap->pfn_start != 0)
		BUG();
	membank->start = pmap->pfn_start * PAGE_SIZE;
	membank->end = pmap->pfn_end * PAGE_SIZE;
	membank->free = used_frames_end(pmap, npages) * PAGE_SIZE;
	// With no frame in use, not even the kernel's frame 0, the array would
	// be placed on frame 0, which the kernel never maps for the pager.
	if (membank->free == 0)
		BUG();

	u32 pg_npages = (npages * sizeof(page) + PAGE_SIZE - 1) / PAGE_SIZE;
	u32 pg_spfn = membank->free / PAGE_SIZE - membank->start / PAGE_SIZE;
	u32 pg_epfn = pg_spfn + pg_npages;
	// A board short of memory, not a defect: the array does not fit above
	// the used frames (every frame in use included). What is left for the
	// page allocator is checked by the caller.
	if (pg_epfn > pmap->pfn_end) {
		printf("INITTASK: No memory for the page array.\n");
		return initialisation_failed(-12);
	}

	membank->page_array = (page *)q7_map_helper((void *)membank->free, pg_npages);
	membank->free += pg_npages * PAGE_SIZE;
	mark_used(pmap, pg_spfn, pg_epfn);

	// Whole words of free frames go in runs, the rest word by word.
	u32 ffree_addr = 0;
	u32 full_words = npages / 32;
	for (u32 w = 0; w * 32 < npages;) {
		u32 run = 0;
		if (w < full_words)
			run = (u32)(next_used_word(&pmap->map[w], &pmap->map[full_words]) - &pmap->map[w]);
		if (run) {
			init_free_records(&membank->page_array[w * 32], run);
			w += run;
			continue;
		}
		u32 n = npages - w * 32 < 32 ? npages - w * 32 : 32;
		u32 bits = bank_bits(pmap, w, npages);
		init_records(&membank->page_array[w * 32], bits, n);
		if (bits)
			ffree_addr = word_used_end(w, bits) * PAGE_SIZE;
		w++;
	}
	if (membank->free != ffree_addr)
		BUG();

	page_array = membank->page_array;
	return 0;
}
