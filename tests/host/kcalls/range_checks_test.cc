// The range checks compute in 32 bits; these are the plain 64-bit
// statements of the same rules, compared over every boundary a range can
// sit on, and pages counts around each wrap.
#include <gtest/gtest.h>

#include <q7/lib/call_checks.h>

#include <vector>

namespace {

// Both ranges are half-open, so ranges that merely touch don't meet. An empty range at 0, as for a
// view with no grant, meets nothing.
bool meets(u64 start, u64 end, u64 lo, u64 hi)
{
	return start < hi && lo < end;
}

bool va_reference(u32 va, u32 npages)
{
	if ((va & PAGE_MASK) || npages == 0 || npages > (1u << (32 - PAGE_SHIFT)))
		return false;
	// Widened before adding, so the end can't wrap: two 4 KiB pages at 0xfffff000 end at
	// 0x100001000, where 32 bits would give 0x1000.
	u64 end = (u64)va + (u64)npages * PAGE_SIZE;
	return !meets(va, end, 0, KERNEL_RAM_END) &&
	       !meets(va, end, KERNEL_DEVICE_WINDOW, KERNEL_DEVICE_WINDOW_END) &&
	       !meets(va, end, KIP_ADDRESS, 1ull << 32);
}

// The memory state pa_range_is_free_ram asks about, held as plain numbers. granted() answers for
// any overlap with [g0, g1), not just containment.
struct view {
	u32 ram, kend, g0, g1;
	u32 ram_size() const { return ram; }
	u32 kernel_end() const { return kend; }
	bool granted(u32 start, u32 end) const { return meets(start, end, g0, g1); }
	call_checks::thread_phase phase(s32) const { return call_checks::LIVE; }
};

bool pa_reference(const view &m, u32 pa, u32 npages)
{
	if ((pa & PAGE_MASK) || npages == 0 || npages > KERNEL_RAM_END / PAGE_SIZE)
		return false;
	u64 end = (u64)pa + (u64)npages * PAGE_SIZE;
	// A range may end exactly at the top of RAM or begin exactly at the kernel's end.
	return end <= m.ram && pa >= m.kend && !meets(pa, end, m.g0, m.g1);
}

// Each boundary, a page either side and one byte off.
std::vector<u32> around(std::initializer_list<u64> edges)
{
	std::vector<u32> v;
	// Signed 64-bit sums let results below 0 or past 32 bits be dropped rather than wrapped: edge
	// 0 leaves 0, 1 and PAGE_SIZE.
	for (u64 e : edges)
		for (s64 d : {-2 * (s64)PAGE_SIZE, -(s64)PAGE_SIZE, -1ll, 0ll, 1ll, (s64)PAGE_SIZE})
			if ((s64)e + d >= 0 && (u64)((s64)e + d) < (1ull << 32))
				v.push_back((u32)((s64)e + d));
	return v;
}

// With 4 KiB pages, 0x100000 pages are 4 GiB, a byte length of 0 in 32 bits; 0x100001 would look
// like one page.
const std::vector<u32> page_counts = {0,      1,       2,	 3,	   0x7fff,	0x8000,
				      0x8001, 0xfffff, 0x100000, 0x100001, 0x80000000u, 0xffffffffu};

TEST(range_checks, virtual_ranges_agree_with_the_64_bit_rule)
{
	for (u32 va : around({0, PAGE_SIZE, KERNEL_RAM_END, KERNEL_DEVICE_WINDOW, KERNEL_DEVICE_WINDOW_END,
			      KIP_ADDRESS, 1ull << 32}))
		for (u32 n : page_counts) {
			// Counts that end the range at an edge or one page beyond. Where va lies above the
			// edge the subtraction wraps, giving just another large count to compare.
			u32 reach[] = {n, (KERNEL_DEVICE_WINDOW - va) >> PAGE_SHIFT,
				       (KIP_ADDRESS - va) >> PAGE_SHIFT,
				       ((KIP_ADDRESS - va) >> PAGE_SHIFT) + 1, (0u - va) >> PAGE_SHIFT};
			for (u32 k : reach)
				ASSERT_EQ(call_checks::va_range_is_user(va, k), va_reference(va, k))
					<< std::hex << va << " " << k;
		}
}

TEST(range_checks, physical_ranges_agree_with_the_64_bit_rule)
{
	const view views[] = {{0x08000000u, 0x38000, 0x07efa000u, 0x07ffa000u},
			      {0x01000000u, 2 * PAGE_SIZE, 0, 0},
			      {0x08000000u, PAGE_SIZE, 0x00100000u, 0x00101000u}};
	for (const view &m : views)
		for (u32 pa : around({0, m.kend, m.g0, m.g1, m.ram, KERNEL_RAM_END, 1ull << 32}))
			for (u32 n : page_counts) {
				// Up to the top of RAM, then one page over: in the second view, 0xffe pages from
				// 0x2000 fit and 0xfff don't.
				u32 reach[] = {n, (m.ram - pa) >> PAGE_SHIFT,
					       ((m.ram - pa) >> PAGE_SHIFT) + 1};
				for (u32 k : reach)
					ASSERT_EQ(call_checks::pa_range_is_free_ram(m, pa, k),
						  pa_reference(m, pa, k))
						<< std::hex << pa << " " << k << " ram " << m.ram;
			}
}

} // namespace
