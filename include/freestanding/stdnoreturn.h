#pragma once

// C's function specifier. C++ writes [[noreturn]], which a macro of this
// name would break, so there the header defines nothing.
#ifndef __cplusplus
#define noreturn _Noreturn
#endif
