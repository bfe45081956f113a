// What the svc entry's one-page map and unmap (entry.S) read of the kernel's
// records, as constants the assembler takes. Each is checked against the
// record it describes where that record is declared (kernel/thread.h,
// kernel/kip.h, kernel/mm.h).
#pragma once

// The kip's entry code: entry n is "svc #n; bx lr" at KIP_ENTRY(n), and its
// svc returns to KIP_ENTRY(n) + 4.
#define KIP_ENTRY_OFFSET 0x300 // entry code, after the kip record
#define KIP_ENTRY_SIZE	 8
#define KIP_ENTRY_RETURN(n) (KIP_ADDRESS + KIP_ENTRY_OFFSET + (n) * KIP_ENTRY_SIZE + 4)
// The operations' numbers the entry tells apart by their return address.
#define OP_NUMBER_IPC	 0
#define OP_NUMBER_MAP	 1
#define OP_NUMBER_UNMAP 2

// struct thread: threads[tid] is the table's base plus tid << THREAD_SHIFT.
#define THREAD_SHIFT	    7
#define THREAD_STATE_OFFSET 0x48 // thread::state, a byte
#define THREAD_L1_OFFSET    0x7c // thread::as.l1
#define THREAD_STATE_FREE    0	 // T_FREE
#define THREAD_STATE_STOPPED 5	 // T_STOPPED
#define THREAD_COUNT	    8	 // MAX_THREADS

// A first-level entry maps a megabyte; a coarse table's has 0b01 in its low
// bits. A small-page descriptor's low twelve bits as a map writes them:
// cached, all four AP fields user read-write or user read-only.
#define SECTION_SHIFT  20
#define L1_TYPE_COARSE 1
#define PTE_LOW_RW     0xffe
#define PTE_LOW_RO     0xaae
