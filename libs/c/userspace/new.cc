// operator new and delete over the C heap. Without exceptions a plain new
// that finds no memory cannot throw: it ends the task as abort does. Sized
// deletes ignore the size (a chunk knows its own); aligned ones free as any.
#include <new>
#include <stdlib.h>

namespace std {
const nothrow_t nothrow{};
}

namespace {

void *or_abort(void *p)
{
	if (!p)
		abort();
	return p;
}

void *aligned(size_t size, std::align_val_t align)
{
	return aligned_alloc((size_t)align, size ? size : 1);
}

} // namespace

void *operator new(size_t size)
{
	return or_abort(malloc(size));
}
void *operator new[](size_t size)
{
	return or_abort(malloc(size));
}
void *operator new(size_t size, const std::nothrow_t &) noexcept
{
	return malloc(size);
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept
{
	return malloc(size);
}
void *operator new(size_t size, std::align_val_t align)
{
	return or_abort(aligned(size, align));
}
void *operator new[](size_t size, std::align_val_t align)
{
	return or_abort(aligned(size, align));
}
void *operator new(size_t size, std::align_val_t align, const std::nothrow_t &) noexcept
{
	return aligned(size, align);
}
void *operator new[](size_t size, std::align_val_t align, const std::nothrow_t &) noexcept
{
	return aligned(size, align);
}

void operator delete(void *ptr) noexcept
{
	free(ptr);
}
void operator delete[](void *ptr) noexcept
{
	free(ptr);
}
void operator delete(void *ptr, size_t) noexcept
{
	free(ptr);
}
void operator delete[](void *ptr, size_t) noexcept
{
	free(ptr);
}
void operator delete(void *ptr, std::align_val_t) noexcept
{
	free(ptr);
}
void operator delete[](void *ptr, std::align_val_t) noexcept
{
	free(ptr);
}
void operator delete(void *ptr, size_t, std::align_val_t) noexcept
{
	free(ptr);
}
void operator delete[](void *ptr, size_t, std::align_val_t) noexcept
{
	free(ptr);
}
void operator delete(void *ptr, const std::nothrow_t &) noexcept
{
	free(ptr);
}
void operator delete[](void *ptr, const std::nothrow_t &) noexcept
{
	free(ptr);
}
