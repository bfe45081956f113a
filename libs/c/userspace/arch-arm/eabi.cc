// Run-time support that the platform's libgcc refers to.

// The integer-division helpers call raise(8) on a division by zero. Returning
// lets the task carry on with whatever quotient the helper yields.
extern "C" void raise(void) {}

// Named by the unwinding tables of libgcc's helpers; nothing here unwinds.
extern "C" void __aeabi_unwind_cpp_pr0(void) {}
