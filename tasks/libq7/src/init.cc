// Binds the system-call vector from the kernel interface page.
#include <q7lib/arch/syscalls.h>

extern "C" {

// Zero-initialised storage; the stubs call through these slots.
#define X(name, ...) __q7_##name##_t __q7_##name;
Q7_OPS(X)
Q7_USER_CODE(X)
#undef X

struct kip *kip;

q7id_t __q7_self_tid = TID_NONE;

// Neither magic nor version is checked: the kernel and the tasks are built together.
void __q7_init(void)
{
	kip = (struct kip *)q7_kernel_interface(nullptr, nullptr, nullptr);

#define X(name, ...) __q7_##name = (__q7_##name##_t)kip->name;
	Q7_OPS(X)
	Q7_USER_CODE(X)
#undef X
	__q7_self_tid = TID_NONE;
}

} // extern "C"
