// Registers r3 to r8 at the ipc entry in the host build, where a call into the
// twin carries no registers of its own: the stand-in for the board's register
// convention. The ipc stub fills them with the tag and mr[1..5] before the
// call and copies them into mr[0..5] afterwards; the twin's kernel reads and
// writes them as the board's kernel does the registers.
#pragma once

#include <q7/arch/arm/types.h>

extern "C" u32 __q7_ipc_regs[6];
// And r1 as the kernel hands it back: the sender of the message received.
extern "C" u32 __q7_ipc_sender;
