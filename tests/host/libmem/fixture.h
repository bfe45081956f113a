// Shared pieces of the memory library's tests: a fresh twin for every test
// and the console as the UART sent it.
#pragma once

#include "validate.h"

#include <gtest/gtest.h>
#include <sim/sim.h>

#include <string>

namespace libmem_test {

// The managed range of the allocator tests: well above frame 0, which the
// twin keeps for the kernel's vectors.
constexpr u32 S = 0x100000;
constexpr u32 PAGE = PAGE_SIZE;

inline u32 end_of(u32 pages)
{
	return S + pages * PAGE;
}

using sim::wire;

struct twin_test : ::testing::Test {
	void SetUp() override { sim::reset(); }
};

} // namespace libmem_test
