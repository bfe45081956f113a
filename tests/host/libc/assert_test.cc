// assert: its report names the expression, file, function and line, and
// the task aborts there (abort asks the pager to end it; the twin refuses
// the pager's message to itself, and the trap after it aborts); with
// NDEBUG it is nothing.
#include <gtest/gtest.h>
#include <q7lib/arch/syscalls.h>
#include <sim/sim.h>

#include <string>

#pragma push_macro("assert")
#include "../../../libs/c/include/assert.h"

namespace {

int check_line; // of the assert below, set by each call

int checked(int x)
{
	check_line = __LINE__ + 1;
	assert(x + 2 == 4);
	return x;
}

#define NDEBUG
#include "../../../libs/c/include/assert.h"
int unchecked(int x)
{
	assert(x++ == 100); // neither evaluated nor reported
	return x;
}
#undef NDEBUG
#include "../../../libs/c/include/assert.h"

TEST(assert, a_failed_check_reports_where_and_stops)
{
	EXPECT_EQ(checked(2), 2);
	const std::string report =
		"Assertion failed: x \\+ 2 == 4, file: .*assert_test.cc function: checked line: " +
		std::to_string(check_line) + "\n";
	// A board with the pager's message page, as its start-up maps it.
	sim::reset();
	q7_map((void *)(16 * PAGE_SIZE), (void *)UTCB_ADDRESS, 1, MAP_USR_RW, PAGER_TID);
	EXPECT_DEATH(checked(3), report);
}

TEST(assert, with_ndebug_nothing_is_evaluated)
{
	EXPECT_EQ(unchecked(1), 1);
}

} // namespace
#pragma pop_macro("assert")
