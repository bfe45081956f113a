// The kernel's saved-register frame, as its exception entry code saves it
// in the running thread (struct regs in kernel/arch.h is checked against it),
// the kinds of exception that code reports, and the status-register fields.
// Usable from assembly.
#pragma once

#define FRAME_R0   0  // r0..r12, one word each
#define FRAME_SP   52 // the user's sp
#define FRAME_LR   56 // the user's lr
#define FRAME_PC   60 // where the thread resumes
#define FRAME_CPSR 64 // its status register
#define FRAME_SIZE 68

// Kinds of exception that reach handle_exception (the entry code passes one in r1).
#define EXC_UNDEF    1
#define EXC_PREFETCH 3
#define EXC_DATA     4
#define EXC_IRQ	     6
#define EXC_FIQ	     7

// Program status register fields.
#define PSR_MODE_MASK 0x1f
#define PSR_MODE_USR  0x10
#define PSR_MODE_IRQ  0x12
#define PSR_MODE_SVC  0x13
#define PSR_MODE_ABT  0x17
#define PSR_MODE_UND  0x1b
#define PSR_T	      0x20 // Thumb state
#define PSR_F	      0x40 // FIQs masked
#define PSR_I	      0x80 // IRQs masked
