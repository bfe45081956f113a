// The kernel's operations as the tasks call them, and the system-call vector
// that __q7_init binds from the kernel interface page.
#pragma once

#include <q7/abi/calls.h>
#include <q7/abi/errno.h>
#include <q7/abi/ipc.h>
#include <q7/abi/ops.h>
#include <q7/api/kip.h>
#include <q7/arch/arm/types.h>
#include <q7/lib/window.h>

typedef int q7id_t;

extern "C" {

// For each operation of q7/abi/ops.h: the type of its vector slot, the
// slot, zero until __q7_init and written only there, and the stub.
#define X(name, ID, stub, result, params, args) \
	typedef result(*__q7_##name##_t) params; \
	extern __q7_##name##_t __q7_##name; \
	result q7_##name params;
Q7_OPS(X)
#undef X

// The kip's user-mode code (Q7_USER_CODE): each slot's type, and the slot,
// bound by __q7_init like the operations'.
#define X(name, ID, result) \
	typedef result (*__q7_##name##_t)(void); \
	extern __q7_##name##_t __q7_##name;
Q7_USER_CODE(X)
#undef X

extern struct kip *kip;

void __q7_init(void);

} // extern "C"

static inline void *q7_kernel_interface(unsigned int *api_version, unsigned int *api_flags,
					unsigned int *kernel_id)
{
	(void)api_version;
	(void)api_flags;
	(void)kernel_id;
	return (void *)KIP_ADDRESS;
}

// Microseconds since boot: the kip's code reads the clock timer, no kernel call.
static inline u64 q7_system_clock(void)
{
	return __q7_system_clock();
}

// The caller's own thread id, asked of the kernel on first use and kept:
// a thread keeps its id for good, and every space holds one thread, so the
// task's copy of this library serves that thread alone. TID_NONE until
// asked; __q7_init forgets it.
extern "C" q7id_t __q7_self_tid;

static inline q7id_t self_tid(void)
{
	if (__q7_self_tid == TID_NONE) {
		task_ids ids;
		q7_getid(&ids);
		__q7_self_tid = ids.tid;
	}
	return __q7_self_tid;
}

// Maps npages at phys read-write into the caller's own space at their place
// in the pager's window (q7/lib/window.h): for the pager and its stand-ins.
static inline void *q7_map_helper(void *phys, int npages)
{
	q7_map(phys, phys_to_virt(phys), npages, MAP_USR_RW, self_tid());
	return phys_to_virt(phys);
}

static inline void *q7_unmap_helper(void *virt, int npages)
{
	q7_unmap(virt, npages, self_tid());
	return virt_to_phys(virt);
}
