// One spelling of a constant for C++ and for assembly: the assembler takes
// no `u` suffix, C++ wants one so that the large addresses stay unsigned.
#pragma once

#ifdef __ASSEMBLER__
#define Q7_U(x) x
#else
#define Q7_U(x) x##u
#endif
