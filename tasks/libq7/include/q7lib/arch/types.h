#pragma once

// A thread's id and its address space's id, as the kernel reports them.
struct task_ids {
	int tid;
	int spid;
};
static_assert(sizeof(task_ids) == 8);
