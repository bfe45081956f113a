// The error number that library functions set. One thread per task, so
// errno is a plain global; no function of the runtime clears it.
#pragma once

// The system's negated error results use the same numbers (-22, -12).
#define ENOMEM 12
#define EINVAL 22
#define EDOM   33
#define ERANGE 34
#define EILSEQ 84

#ifdef __cplusplus
extern "C" {
#endif

extern int errno;

#ifdef __cplusplus
} // extern "C"
#endif
