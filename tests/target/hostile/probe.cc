// The probe task (thread 4): receives the hostile task's message, checks
// that its tag and registers 1..5 arrived, checks what a send-only call
// leaves in the message registers, and answers.
#include <q7lib/arch/message.h>
#include <q7lib/arch/syscalls.h>
#include <verdict.h>

#include "probe.h"

namespace {

verdicts probe = {"PROBE", 0};

} // namespace

int main(void)
{
	q7_ipc(TID_NONE, PROBE_HOSTILE_TID, 0);
	bool ok = read_mr(0) == PROBE_OUT_TAG;
	for (unsigned i = 1; i <= 5; i++)
		ok = ok && read_mr(i) == PROBE_OUT_BASE + i;
	probe.check(ok, "tag and message registers 1..5 arrive: %x %x %x %x %x %x", read_mr(0), read_mr(1),
		    read_mr(2), read_mr(3), read_mr(4), read_mr(5));

	for (unsigned i = 1; i <= 5; i++)
		write_mr(PROBE_BACK_BASE + i, i);
	write_mr(0, 0);
	q7_ipc(PROBE_HOSTILE_TID, TID_NONE, PROBE_BACK_TAG);
	// A send-only call hands back what it sent: the tag in mr[0], mr[1..5] unchanged.
	ok = read_mr(0) == PROBE_BACK_TAG;
	for (unsigned i = 1; i <= 5; i++)
		ok = ok && read_mr(i) == PROBE_BACK_BASE + i;
	probe.check(ok, "a send-only call hands back what it sent");
	probe.done();
	return 0;
}
