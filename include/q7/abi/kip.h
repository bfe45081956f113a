// Offsets of the kernel interface page's system-call slots: each holds the
// address of one kernel operation's entry code, or of code that refuses the
// call (q7/abi/ops.h says which). struct kip (q7/api/kip.h) is checked
// against them. Usable from assembly.
#pragma once

#define KIP_KMEM_RECLAIM       0x0c8
#define KIP_KMEM_GRANT	       0x0cc
#define KIP_SPACE_CONTROL      0x0d0
#define KIP_THREAD_CONTROL     0x0d4
#define KIP_PROCESSOR_CONTROL  0x0d8
#define KIP_MAP		       0x0dc
#define KIP_IPC		       0x0e0
#define KIP_KREAD	       0x0e4
#define KIP_UNMAP	       0x0e8
#define KIP_EXCHANGE_REGISTERS 0x0ec
#define KIP_SYSTEM_CLOCK       0x0f0
#define KIP_THREAD_SWITCH      0x0f4
#define KIP_SCHEDULE	       0x0f8
#define KIP_GETID	       0x0fc
#define KIP_ARCH_SYSCALL0      0x110
#define KIP_ARCH_SYSCALL1      0x114
#define KIP_ARCH_SYSCALL2      0x118
#define KIP_ARCH_SYSCALL3      0x11c
