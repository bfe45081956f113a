// The kernel's operations as the tasks call them, and the system-call vector
// that __q7_init binds from the kernel interface page.
#pragma once

#include <q7/abi/calls.h>
#include <q7/abi/errno.h>
#include <q7/abi/ipc.h>
#include <q7/api/kip.h>
#include <q7/arch/arm/types.h>
#include <q7/lib/window.h>

typedef int q7id_t;

extern "C" {

typedef int (*__q7_ipc_t)(q7id_t to, q7id_t from, u32 tag);
typedef int (*__q7_map_t)(void *phys, void *virt, u32 npages, u32 flags, q7id_t tid);
typedef int (*__q7_unmap_t)(void *virt, u32 npages, q7id_t tid);
typedef int (*__q7_kread_t)(u32 request, void *buf);
typedef int (*__q7_getid_t)(task_ids *ids);
typedef unsigned int (*__q7_thread_switch_t)(u32 dest);
typedef int (*__q7_thread_control_t)(unsigned int action, task_ids *ids);
typedef int (*__q7_exchange_registers_t)(unsigned int pc, unsigned int sp, q7id_t pager, q7id_t tid);
typedef int (*__q7_kmem_grant_t)(unsigned long pfn, int npages);
typedef int (*__q7_kmem_reclaim_t)(unsigned long *pfn, int *npages);

// Zero until __q7_init; written only there.
extern __q7_ipc_t __q7_ipc;
extern __q7_map_t __q7_map;
extern __q7_unmap_t __q7_unmap;
extern __q7_kread_t __q7_kread;
extern __q7_getid_t __q7_getid;
extern __q7_thread_switch_t __q7_thread_switch;
extern __q7_thread_control_t __q7_thread_control;
extern __q7_exchange_registers_t __q7_exchange_registers;
extern __q7_kmem_grant_t __q7_kmem_grant;
extern __q7_kmem_reclaim_t __q7_kmem_reclaim;

extern struct kip *kip;

void __q7_init(void);

int q7_ipc(q7id_t to, q7id_t from, u32 tag);
int q7_map(void *phys, void *virt, u32 npages, u32 flags, q7id_t tid);
int q7_unmap(void *virt, u32 npages, q7id_t tid);
int q7_kread(u32 request, void *buf);
int q7_getid(task_ids *ids);
unsigned int q7_thread_switch(u32 dest);
int q7_thread_control(unsigned int action, task_ids *ids);
int q7_exchange_registers(unsigned int pc, unsigned int sp, q7id_t pager, q7id_t tid);
int q7_kmem_grant(unsigned long pfn, int npages);
int q7_kmem_reclaim(unsigned long *pfn, int *npages);

} // extern "C"

static inline void *q7_kernel_interface(unsigned int *api_version, unsigned int *api_flags,
					unsigned int *kernel_id)
{
	(void)api_version;
	(void)api_flags;
	(void)kernel_id;
	return (void *)KIP_ADDRESS;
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
