// The system-call stubs of the host build: the same calls through the same
// vector, with the ipc entry's r3-r8 carried in __q7_ipc_regs.
#include <q7lib/arch/message.h>
#include <q7lib/arch/syscalls.h>
#include <q7lib/host/ipc_regs.h>

extern "C" {

u32 __q7_ipc_regs[6];
u32 __q7_ipc_sender;

// Every shape but `message` passes its arguments straight on; the one
// message stub is written out below.
#define Q7_PASS_ON(name, result, params, args) \
	result q7_##name params \
	{ \
		return __q7_##name args; \
	}
#define Q7_HOST_direct Q7_PASS_ON
#define Q7_HOST_called Q7_PASS_ON
#define Q7_HOST_fifth  Q7_PASS_ON
#define Q7_HOST_message(...)
#define X(name, ID, stub, result, params, args) Q7_HOST_##stub(name, result, params, args)
Q7_OPS(X)
#undef X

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
	u->tid = __q7_ipc_sender;
	return ret;
}

} // extern "C"
