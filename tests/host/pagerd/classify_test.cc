// Fault classification: the permission of a small-page descriptor, and the
// reason and address of a fault.
#include "fixture.h"

namespace {

TEST(classify, permission_of_a_descriptor)
{
	struct {
		pte_t pte;
		u32 flags;
	} cases[] = {
		{0, VM_NONE},
		{0x00123aa2, VM_READ | VM_EXEC}, // read-only, any frame
		{0xfffffaaf, VM_READ | VM_EXEC}, // cache, buffer and type bits ignored
		{0x00456ff2, VM_READ | VM_WRITE | VM_EXEC},
		{0x00000ff0, VM_READ | VM_WRITE | VM_EXEC},
		{0x00123fa2, VM_NONE}, // mixed sub-page fields
		{0x00123552, VM_NONE}, // supervisor read-write, user none
		{0x0000000e, VM_NONE},
	};
	for (auto c : cases)
		EXPECT_EQ(vm_prot_flags(c.pte), c.flags) << std::hex << c.pte;
}

TEST(classify, reason_and_address_of_a_fault)
{
	struct {
		u32 fsr;
		pte_t pte;
		u32 reason, address;
	} cases[] = {
		// Addresses are kept as reported, not page-aligned.
		{0x7, 0, VM_READ, 0x2ffd},	     // data, not mapped: a read at far
		{0xf, 0x00123aa2, VM_WRITE, 0x2ffd}, // data on a read-only page: a write
		{0xf, 0x00123ff2, VM_WRITE, 0x2ffd}, // even on a read-write one
		{0xf, 0x00123fa2, VM_READ, 0x2ffd},  // mixed fields count as not mapped
		{0xf, 0x00123552, VM_READ, 0x2ffd},
		{0x100, 0x00123ff2, VM_READ, 0x1006}, // fetch: a read at faulty_pc
		{0x107, 0, VM_READ, 0x1006},
	};
	for (auto c : cases) {
		aligned_fault_kdata k = {0x1006, c.fsr, 0x2ffd, 5, c.pte};
		fault_data f = {};
		f.kdata = &k;
		f.reason = 0xff;
		set_generic_fault_params(&f);
		EXPECT_EQ(f.reason, c.reason) << std::hex << c.fsr << " " << c.pte;
		EXPECT_EQ(f.address, c.address) << std::hex << c.fsr << " " << c.pte;
	}
}

} // namespace
