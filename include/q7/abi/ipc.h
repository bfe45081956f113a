// Messages: the partner ids of an ipc, the tags carried in message register
// 0, and the utcb layout the ipc stub loads and stores. Usable from assembly.
#pragma once

#define TID_NONE (-1) // no partner: that phase of an ipc is skipped
#define TID_ANY	 (-2) // receive from any sender

#define IPC_TAG_PAGE_FAULT 0 // from the kernel: fault_kdata in mr[1..5]
#define IPC_TAG_SYNC	   1 // a test task announcing that it runs
#define IPC_TAG_PING	   2 // the ping-pong test between two threads
#define IPC_TAG_EXCEPTION  3 // from the kernel: exception_kdata in mr[1..5]
#define IPC_TAG_HEAP	   4 // a task to its pager: mr[1] the new end of its heap
#define IPC_TAG_EXIT	   5 // a task to its pager: it ends; mr[1] status, mr[2] EXIT_HOW_*

// How a task ends itself (IPC_TAG_EXIT's mr[2]).
#define EXIT_HOW_EXIT  0 // exit or _Exit, with mr[1] its status
#define EXIT_HOW_ABORT 1 // abort

// The utcb: message registers 0..5 from UTCB_MR_OFFSET, then the id of the
// thread whose message the last ipc received. The kernel hands that id back
// in r1 from every ipc (the sender of the message received; the `from`
// argument unchanged after a send only or a failure), and the ipc stub
// stores it at UTCB_TID_OFFSET: so a receiver from TID_ANY learns from the
// kernel, not from the message, who sent it.
#define UTCB_MR_COUNT	6
#define UTCB_MR_OFFSET	0
#define UTCB_TID_OFFSET 0x18
#define UTCB_SIZE	0x20
