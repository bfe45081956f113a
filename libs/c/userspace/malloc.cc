// malloc and its kin over the task's own heap: the arena from
// TASK_HEAP_BASE, whose end the task's pager moves when asked (an
// IPC_TAG_HEAP message; the pager knows from the kernel which task asks).
// The pager takes the message before the task can touch a page of the new
// range, and refuses only a request this code never makes (misaligned,
// outside the heap's bounds, over another region of the task); so a sent
// request is a granted one.
#include "heap.h"

#include <q7/abi/calls.h>
#include <q7/abi/layout.h>
#include <q7lib/arch/message.h>
#include <errno.h>
#include <q7lib/arch/syscalls.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

bool pager_move_end(q7_heap *, unsigned long end)
{
	write_mr((u32)end, 1);
	return q7_ipc(PAGER_TID, TID_NONE, IPC_TAG_HEAP) == 0;
}

[[noreturn]] void bad_pointer(const char *what, void *ptr)
{
	printf("%s: 0x%x is no block of the heap in use; aborting.\n", what, (unsigned)(unsigned long)ptr);
	abort();
}

} // namespace

extern "C" {

q7_heap __q7_heap = {{}, 0, TASK_HEAP_BASE, TASK_HEAP_LIMIT, TASK_HEAP_BASE, TASK_HEAP_BASE, pager_move_end,
		     bad_pointer, 0, {}, {}};

void *malloc(size_t size)
{
	return heap_fast::malloc(&__q7_heap, size);
}

void free(void *ptr)
{
	heap_fast::free(&__q7_heap, ptr);
}

void *realloc(void *ptr, size_t size)
{
	return heap_realloc(&__q7_heap, ptr, size);
}

void *calloc(size_t nmemb, size_t size)
{
	if (size && nmemb > (size_t)-1 / size)
		return nullptr;
	void *p = heap_malloc(&__q7_heap, nmemb * size);
	if (p)
		memset(p, 0, nmemb * size);
	return p;
}

// Any power of two; C17 leaves other alignments to the implementation,
// which refuses them.
void *aligned_alloc(size_t alignment, size_t size)
{
	if (!alignment || (alignment & (alignment - 1)))
		return nullptr;
	return heap_memalign(&__q7_heap, alignment, size);
}

// 0, or EINVAL for an alignment that is no power-of-two multiple of
// sizeof(void *), or ENOMEM; *memptr is set only on success.
int posix_memalign(void **memptr, size_t alignment, size_t size)
{
	if (alignment < sizeof(void *) || (alignment & (alignment - 1)))
		return EINVAL;
	void *p = heap_memalign(&__q7_heap, alignment, size);
	if (!p)
		return ENOMEM;
	*memptr = p;
	return 0;
}

} // extern "C"
