// Results of the kernel operations: zero, or one of these.
#pragma once

#define E_PERM	(-1)  // only thread 0 may do that
#define E_NOMEM (-12) // no thread or table left
#define E_FAULT (-14) // a buffer the kernel must touch is not the caller's to touch
#define E_INVAL (-22) // a bad argument
#define E_NOSYS (-38) // no such operation
