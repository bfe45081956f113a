// The pager's window on physical memory, which the library's map helpers
// use: physical p is at p + 0xe0000000 in the pager's space.
#include <cstdint>

extern "C" void *phys_to_virt(void *addr)
{
	return (void *)(uintptr_t)((uint32_t)(uintptr_t)addr + 0xe0000000u);
}

extern "C" void *virt_to_phys(void *addr)
{
	return (void *)(uintptr_t)((uint32_t)(uintptr_t)addr - 0xe0000000u);
}
