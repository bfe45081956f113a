// What the hostile task and the probe agree on.
#pragma once

#include <q7/generic/physmem.h>

#define PROBE_HOSTILE_TID 3
#define PROBE_TID	  4
#define PROBE_OUT_TAG	  0x77u
#define PROBE_OUT_BASE	  0x1100u // hostile -> probe: mr[i] = base + i
#define PROBE_BACK_TAG	  0x66u
#define PROBE_BACK_BASE	  0xa0u // probe -> hostile

typedef page_bitmap page_bitmap_buffer;

// Calls the getid entry of the kip at `kip_address` with r4..r11 holding
// known values; true when all of them are unchanged afterwards.
extern "C" bool callee_saved_kept(unsigned kip_address);
