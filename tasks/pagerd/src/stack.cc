// The pager's initial stack: it lies in the image, in a section of its own
// between the initialised and the zero-initialised data, and grows down
// from _end_init.
__attribute__((section("init.stack"), aligned(8))) unsigned char stack[4096];
