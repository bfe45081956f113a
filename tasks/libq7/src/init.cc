// Binds the system-call vector from the kernel interface page.
#include <q7lib/arch/syscalls.h>

extern "C" {

// Zero-initialised storage; the stubs call through these slots.
__q7_ipc_t __q7_ipc;
__q7_map_t __q7_map;
__q7_unmap_t __q7_unmap;
__q7_kread_t __q7_kread;
__q7_getid_t __q7_getid;
__q7_thread_switch_t __q7_thread_switch;
__q7_thread_control_t __q7_thread_control;
__q7_exchange_registers_t __q7_exchange_registers;
__q7_kmem_grant_t __q7_kmem_grant;
__q7_kmem_reclaim_t __q7_kmem_reclaim;

struct kip *kip;

q7id_t __q7_self_tid = TID_NONE;

// Neither magic nor version is checked: the kernel and the tasks are built together.
void __q7_init(void)
{
	kip = (struct kip *)q7_kernel_interface(nullptr, nullptr, nullptr);

	__q7_ipc = (__q7_ipc_t)kip->ipc;
	__q7_map = (__q7_map_t)kip->map;
	__q7_unmap = (__q7_unmap_t)kip->unmap;
	__q7_kread = (__q7_kread_t)kip->kread;
	__q7_getid = (__q7_getid_t)kip->getid;
	__q7_thread_switch = (__q7_thread_switch_t)kip->thread_switch;
	__q7_thread_control = (__q7_thread_control_t)kip->thread_control;
	__q7_exchange_registers = (__q7_exchange_registers_t)kip->exchange_registers;
	__q7_kmem_grant = (__q7_kmem_grant_t)kip->kmem_grant;
	__q7_kmem_reclaim = (__q7_kmem_reclaim_t)kip->kmem_reclaim;
	__q7_self_tid = TID_NONE;
}

} // extern "C"
