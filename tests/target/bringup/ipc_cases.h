// One q7_ipc of a thread (the waiter) while the thread it names, or another,
// is stopped, with the result that call must end with. Three threads play
// each case: the waiter, the thread that is stopped, and another live
// thread. The stop comes before the call, which must then fail at once, or
// while the call waits; the receiver of its send may take the send first.
// A host test plays every case on the twin; on the board the bring-up's
// ipc tasks play those their exchange has room for (bringup.cc).
#pragma once

#include <q7/abi/errno.h>
#include <q7/abi/ipc.h>
#include <q7lib/arch/syscalls.h>

namespace ipc_cases {

// Whom a case's `to` and `from` name.
enum role : u8 { NOBODY, ANYONE, OTHER, STOPPED, UNKNOWN };
// A thread id never handed out, on the board or on the twin.
constexpr q7id_t UNKNOWN_TID = 99;

enum moment : u8 {
	BEFORE,	 // the stopped thread is stopped before the call is made
	WAITING, // ... while the call waits
};

struct ipc_case {
	const char *what; // the name on the bring-up console line
	role to, from;
	moment stop;
	bool taken; // the send's receiver takes it before the stop
	int result; // 0: the call waits on through the stop, until a message comes
};

enum name : u8 {
	QUEUED_ELSEWHERE,
	TAKEN_ELSEWHERE,
	RECEIVING,
	CALL_QUEUED,
	CALL_TAKEN,
	OPEN_RECEIVE,
	OPEN_AFTER_SEND,
	FROM_STOPPED,
	ELSEWHERE_FROM_STOPPED,
	CALL_STOPPED,
	FROM_UNKNOWN,
	CASE_COUNT,
};

// In the order of `name`.
constexpr ipc_case cases[] = {
	{"send queued at another thread, receive from a thread stopped meanwhile", OTHER, STOPPED, WAITING,
	 false, E_INVAL},
	{"send taken by another thread, receive from a thread stopped meanwhile", OTHER, STOPPED, WAITING,
	 true, E_INVAL},
	{"receive from a thread stopped meanwhile", NOBODY, STOPPED, WAITING, false, E_INVAL},
	{"call to a thread stopped before it took the send", STOPPED, STOPPED, WAITING, false, E_INVAL},
	{"call to a thread stopped after it took the send", STOPPED, STOPPED, WAITING, true, E_INVAL},
	{"open receive waits on through a stop", NOBODY, ANYONE, WAITING, false, 0},
	{"open receive after a send the stopped thread took waits on", STOPPED, ANYONE, WAITING, true, 0},
	{"receive from a stopped thread", NOBODY, STOPPED, BEFORE, false, E_INVAL},
	{"send to another thread with a receive from a stopped thread", OTHER, STOPPED, BEFORE, false,
	 E_INVAL},
	{"call to a stopped thread", STOPPED, STOPPED, BEFORE, false, E_INVAL},
	{"receive from a thread that does not exist", NOBODY, UNKNOWN, BEFORE, false, E_INVAL},
};
static_assert(sizeof(cases) / sizeof(cases[0]) == CASE_COUNT);

constexpr q7id_t tid_of(role r, q7id_t other, q7id_t stopped)
{
	switch (r) {
	case NOBODY: return TID_NONE;
	case ANYONE: return TID_ANY;
	case OTHER: return other;
	case STOPPED: return stopped;
	case UNKNOWN: break;
	}
	return UNKNOWN_TID;
}

// Makes the case's call as the running thread.
inline int make(const ipc_case &c, q7id_t other, q7id_t stopped, u32 tag)
{
	return q7_ipc(tid_of(c.to, other, stopped), tid_of(c.from, other, stopped), tag);
}

} // namespace ipc_cases
