// Small helpers shared by the fuzz programs: printable renderings for
// failure reports. Their seeds and lengths come from seeded.h.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// A broken fuzz harness, not a fault of the code under test.
[[noreturn]] inline void die(const char *why)
{
	fprintf(stderr, "fuzz: %s\n", why);
	abort();
}

// s with every byte outside printable ASCII as \n, \r or \xHH.
inline std::string escape(const std::string &s)
{
	std::string e;
	for (unsigned char c : s) {
		char b[8];
		if (c == '\n')
			e += "\\n";
		else if (c == '\r')
			e += "\\r";
		else if (c == '\\' || c == '"')
			e += std::string("\\") + (char)c;
		else if (c < 32 || c > 126) {
			snprintf(b, sizeof b, "\\x%02x", c);
			e += b;
		} else
			e += (char)c;
	}
	return e;
}

inline std::string hex(const unsigned char *p, size_t n)
{
	std::string h;
	for (size_t i = 0; i < n; i++) {
		char b[4];
		snprintf(b, sizeof b, "%02x", p[i]);
		h += b;
	}
	return h;
}

} // namespace fuzz
