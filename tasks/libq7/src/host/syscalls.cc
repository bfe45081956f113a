// The system-call stubs of the host build: the same calls through the same
// vector, with the ipc entry's r3-r8 carried in __q7_ipc_regs.
#include <q7lib/arch/message.h>
#include <q7lib/arch/syscalls.h>
#include <q7lib/host/ipc_regs.h>

extern "C" {

u32 __q7_ipc_regs[6];

int q7_ipc(q7id_t to, q7id_t from, u32 tag)
{
	utcb *u = __Q7_ARM_Utcb();
	__q7_ipc_regs[0] = tag;
	for (int i = 1; i < UTCB_MR_COUNT; i++)
		__q7_ipc_regs[i] = u->mr[i];
	int ret = __q7_ipc(to, from, tag);
	u = __Q7_ARM_Utcb();
	for (int i = 0; i < UTCB_MR_COUNT; i++)
		u->mr[i] = __q7_ipc_regs[i];
	return ret;
}

int q7_map(void *phys, void *virt, u32 npages, u32 flags, q7id_t tid)
{
	return __q7_map(phys, virt, npages, flags, tid);
}

int q7_unmap(void *virt, u32 npages, q7id_t tid) { return __q7_unmap(virt, npages, tid); }
int q7_kread(u32 request, void *buf) { return __q7_kread(request, buf); }
int q7_getid(task_ids *ids) { return __q7_getid(ids); }
unsigned int q7_thread_switch(u32 dest) { return __q7_thread_switch(dest); }
int q7_thread_control(unsigned int action, task_ids *ids) { return __q7_thread_control(action, ids); }

int q7_exchange_registers(unsigned int pc, unsigned int sp, q7id_t pager, q7id_t tid)
{
	return __q7_exchange_registers(pc, sp, pager, tid);
}

int q7_kmem_grant(unsigned long pfn, int npages) { return __q7_kmem_grant(pfn, npages); }
int q7_kmem_reclaim(unsigned long *pfn, int *npages) { return __q7_kmem_reclaim(pfn, npages); }

} // extern "C"
