// Run-time checks. Deliberately without an include guard: each inclusion
// defines assert afresh, on whether NDEBUG is defined at that point.
#undef assert

#ifdef NDEBUG
#define assert(ignore) ((void)0)
#else
#ifdef __cplusplus
extern "C" {
#endif
// Prints "Assertion failed: <expression>, file: <file> function:
// <function> line: <line>" on the console and stops the task.
__attribute__((__noreturn__)) void __assert_failed(const char *expr, const char *file, const char *func,
						   int line);
#ifdef __cplusplus
} // extern "C"
#endif
#define assert(expression) \
	((expression) ? (void)0 : __assert_failed(#expression, __FILE__, __func__, __LINE__))
#endif

#if !defined(__cplusplus) && !defined(static_assert)
#define static_assert _Static_assert
#endif
