// ctype against the host's C library in the C locale, which a test program
// runs in until it calls setlocale: every argument C allows, EOF and the
// 256 values of unsigned char.
#include "q7c.h"

#include <gtest/gtest.h>

namespace {

struct class_pair {
	const char *name;
	int (*ours)(int);
	int (*host)(int);
};

#define PAIR(name) \
	{ \
#name, q7c::q7c_##name, name \
	}
const class_pair classes[] = {
	PAIR(isalnum), PAIR(isalpha), PAIR(isblank), PAIR(iscntrl), PAIR(isdigit), PAIR(isgraph),
	PAIR(islower), PAIR(isprint), PAIR(ispunct), PAIR(isspace), PAIR(isupper), PAIR(isxdigit),
};
const class_pair mappings[] = {PAIR(tolower), PAIR(toupper)};
#undef PAIR

TEST(ctype, every_class_of_every_value_as_the_host_has_it)
{
	for (int c = EOF; c <= 255; c++) {
		for (const class_pair &f : classes)
			EXPECT_EQ(f.ours(c) != 0, f.host(c) != 0) << f.name << "(" << c << ")";
		for (const class_pair &f : mappings)
			EXPECT_EQ(f.ours(c), f.host(c)) << f.name << "(" << c << ")";
	}
}

} // namespace
