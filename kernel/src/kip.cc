// The kernel interface page, built at compile time but for the fields
// kip_init fills at start-up: the descriptors' addresses as the tasks see
// them and the RAM the board has.
#include <kernel/kip.h>
#include <kernel/mm.h>

namespace {

constexpr u32 SVC = 0xef000000u; // svc #imm24
constexpr u32 BX_LR = 0xe12fff1eu;
constexpr u32 MVN_R0_37 = 0xe3e00025u; // r0 = -38: no such operation

constexpr u32 entry_address(u32 n)
{
	return KIP_ADDRESS + KIP_ENTRY_OFFSET + n * KIP_ENTRY_SIZE;
}

constexpr kip_page make_kip_page()
{
	kip_page p{};
	p.k.magic = 0x4b503751u; // "Q7PK"
	p.k.api_version = 1;
	p.k.kernel_tid = 0;
	p.k.utcb_area_info = UTCB_ADDRESS;
	p.k.kip_area_info = KIP_ADDRESS;
	p.k.main_mem[0] = 0;
	p.k.main_mem[1] = RAM_SIZE; // the most there can be; kip_init puts what there is
	for (u32 n = 0; n < OP_COUNT; n++) {
		p.entry[n][0] = SVC | n;
		p.entry[n][1] = BX_LR;
	}
	p.unbound[0] = MVN_R0_37;
	p.unbound[1] = BX_LR;
	// Each operation's slot points at its entry code, every other slot at
	// the code after them, which refuses the call.
#define X(name, ID, ...) p.k.name = entry_address(OP_##ID);
	Q7_OPS(X)
#undef X
#define X(name, ID) p.k.name = entry_address(OP_COUNT);
	Q7_UNBOUND(X)
#undef X
	// The clock reader is the first code of its page (clock_user.S).
	p.k.system_clock = CLOCK_CODE_ADDRESS;
	p.k.procdesc.internalfreq = 1000000; // timer clock, Hz
	// Every space has its utcb page at the same address.
	p.utcb_ref = UTCB_ADDRESS;
	return p;
}

} // namespace

alignas(4096) constinit kip_page kip_page_data = make_kip_page();

void kip_init()
{
	// As the tasks see them: inside the page at KIP_ADDRESS.
	kip_page_data.k.kdesc_p = (kernel_desc *)(KIP_ADDRESS + offsetof(kip, kdesc));
	kip_page_data.k.proc_desc_p = (proc_desc *)(KIP_ADDRESS + offsetof(kip, procdesc));
	kip_page_data.k.main_mem[1] = ram_size;
}
