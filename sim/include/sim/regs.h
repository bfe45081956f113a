// Registers r3 to r8 at the twin's ipc entry: the host build's stand-in for
// the board's register convention. The ipc stub fills them with the tag and
// mr[1..5] before the call and copies them into mr[0..5] afterwards.
#pragma once

#include <q7/arch/arm/types.h>

extern "C" u32 __q7_ipc_regs[6];
