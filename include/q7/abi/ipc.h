// Messages: the partner ids of an ipc, the tags carried in message register
// 0, and the utcb layout the ipc stub loads and stores. Usable from assembly.
#pragma once

#define TID_NONE (-1) // no partner: that phase of an ipc is skipped
#define TID_ANY	 (-2) // receive from any sender

#define IPC_TAG_PAGE_FAULT 0 // from the kernel: fault_kdata in mr[1..5]
#define IPC_TAG_SYNC	   1 // a test task announcing that it runs
#define IPC_TAG_PING	   2 // the ping-pong test between two threads
#define IPC_TAG_EXCEPTION  3 // from the kernel: exception_kdata in mr[1..5]

// The utcb: message registers 0..5 from UTCB_MR_OFFSET, then the thread's id.
#define UTCB_MR_COUNT	6
#define UTCB_MR_OFFSET	0
#define UTCB_TID_OFFSET 0x18
#define UTCB_SIZE	0x20
