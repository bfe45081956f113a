// The twin's kernel: the operations behind the kernel interface page,
// physical memory, the pager's space and the task spaces.
#include <sim/sim.h>

#include <q7/api/kip.h>
#include <q7/arch/arm/v5/mm.h>
#include <q7/lib/call_checks.h>
#include <q7lib/arch/syscalls.h>
#include <q7lib/arch/message.h>
#include <q7lib/host/ipc_regs.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <map>

namespace sim {
void uart_reset();
}

namespace {

struct message {
	int from;
	u32 mr[6];
	bool waits; // a scripted thread's send (sim::ipc): its sender waits until it is taken
};

// A scripted thread's ipc that has not ended; its message, while it waits
// to send, is queued at `to`.
struct ipc_call {
	int to, from;
};

struct space {
	std::map<u32, u32> pt; // virtual page number -> small-page descriptor
};

struct board {
	int memfd = -1;
	u8 *ram = nullptr; // the twin's own view of all physical memory
	page_bitmap page_map{};
	std::vector<u8> bootdesc;
	int bootdesc_size = 0;
	std::map<u32, int> kread_fail;
	struct injected {
		int nth, result, times;
	};
	std::map<q7_op, injected> fail;
	std::vector<sim::call> calls;
	// Messages not yet taken, by receiver, oldest first.
	std::map<int, std::deque<message>> queued;
	std::map<int, ipc_call> ipcs; // by scripted thread
	std::vector<sim::sent_msg> sent;
	std::map<int, sim::thread_state> threads;
	std::map<int, space> spaces;
	std::map<u32, u32> pager_frames;	 // the pager's space: virtual page number -> frame
	std::vector<std::pair<u32, u32>> grants; // byte ranges granted to the kernel
	u32 kernel_end = PAGE_SIZE;		 // the kernel's own memory: frame 0, its vectors
	int next_tid = 1;
	int current = 0;
	void (*turn)() = nullptr;
	std::function<void(int)> stop_hook;
	int faults = 0;
	u64 clock_zero = 0; // the host's microseconds at reset
} B;

bool mapped_fixed;

bool granted(u32 start, u32 end)
{
	for (auto &g : B.grants)
		if (call_checks::overlaps(start, end, g.first, g.second))
			return true;
	return false;
}

call_checks::thread_phase phase(s32 tid)
{
	if (tid == PAGER_TID)
		return call_checks::LIVE;
	auto t = B.threads.find(tid);
	if (t == B.threads.end())
		return call_checks::NO_THREAD;
	const sim::thread_state &s = t->second;
	if (s.stopped)
		return call_checks::STOPPED;
	if (s.running || s.held)
		return call_checks::LIVE;
	return s.started ? call_checks::STARTED : call_checks::CREATED;
}

// The machine the shared argument checks judge a call against.
struct twin_view {
	u32 ram_size() const { return sim::RAM_BYTES; }
	u32 kernel_end() const { return B.kernel_end; }
	bool granted(u32 start, u32 end) const { return ::granted(start, end); }
	call_checks::thread_phase phase(s32 tid) const { return ::phase(tid); }
};
static_assert(call_checks::machine_view<twin_view>);

twin_view machine()
{
	return {};
}

[[noreturn]] void die(const char *what, u32 addr)
{
	fprintf(stderr, "twin: cannot map %s at 0x%08x: %s\n", what, addr, strerror(errno));
	exit(2);
}

// Reserve [addr, addr+len) for the twin so no host allocation lands there.
void reserve(u32 addr, u32 len, const char *what)
{
	void *p = mmap((void *)(uintptr_t)addr, len, PROT_NONE,
		       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE | MAP_NORESERVE, -1, 0);
	if (p == MAP_FAILED || p != (void *)(uintptr_t)addr)
		die(what, addr);
}

// Put the reservation back over [addr, addr+len): unmapped for the pager.
void unreserve_back(u32 addr, u32 len)
{
	mmap((void *)(uintptr_t)addr, len, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE,
	     -1, 0);
}

bool in_pager_space(u32 virt, u32 npages)
{
	u64 end = (u64)virt + (u64)npages * PAGE_SIZE;
	if (virt >= PAGER_WINDOW && end <= PAGER_WINDOW_END)
		return true;
	return virt == UTCB_ADDRESS && npages == 1;
}

// True when this call of op is the one a test asked to fail.
bool injected(q7_op op, int *result)
{
	auto f = B.fail.find(op);
	if (f == B.fail.end())
		return false;
	if (f->second.nth > 0) {
		f->second.nth--;
		return false;
	}
	*result = f->second.result;
	if (--f->second.times == 0)
		B.fail.erase(f);
	return true;
}

int record(q7_op op, std::initializer_list<u32> args, int result)
{
	B.calls.push_back({op, std::vector<u32>(args), result});
	return result;
}

// The rendezvous of the board's kernel, for the scripted threads: each
// waits in its ipc until a partner or a stop ends it. The running thread
// cannot wait: its sends are taken at once, and its receive must find a
// message queued for it.

bool accepts(int from, int sender)
{
	return from == TID_ANY || from == sender;
}

void send_taken(int tid);

void end_ipc(int tid, int result)
{
	sim::thread_state &t = B.threads[tid];
	t.ipc = sim::IPC_DONE;
	t.ipc_result = result;
	B.ipcs.erase(tid);
}

// Takes the oldest message queued for `receiver` that `from` accepts; a
// waiting sender goes on with its ipc.
bool take(int receiver, int from, message *out)
{
	auto &q = B.queued[receiver];
	for (auto m = q.begin(); m != q.end(); ++m) {
		if (!accepts(from, m->from))
			continue;
		*out = *m;
		q.erase(m);
		if (out->waits)
			send_taken(out->from);
		return true;
	}
	return false;
}

void receive_phase(int tid)
{
	message m;
	if (take(tid, B.ipcs[tid].from, &m)) {
		memcpy(B.threads[tid].received, m.mr, sizeof m.mr);
		end_ipc(tid, 0);
	} else {
		B.threads[tid].ipc = sim::IPC_RECEIVING;
	}
}

void send_taken(int tid)
{
	if (B.ipcs[tid].from != TID_NONE)
		receive_phase(tid);
	else
		end_ipc(tid, 0);
}

// Hands the message to `to` if it is a scripted thread waiting for it.
bool hand_over(int to, int from, const u32 mr[6])
{
	auto t = B.threads.find(to);
	if (t == B.threads.end() || t->second.ipc != sim::IPC_RECEIVING || !accepts(B.ipcs[to].from, from))
		return false;
	memcpy(t->second.received, mr, sizeof t->second.received);
	end_ipc(to, 0);
	return true;
}

// A stopped thread leaves nobody waiting for it: its own send is taken
// back, the sends queued for it fail, and so does every ipc whose receive
// phase names it, also one whose send waits at another thread.
void release_waiters(int stopped)
{
	auto withdraw = [](int sender) {
		for (auto &[to, q] : B.queued)
			std::erase_if(q, [&](const message &m) { return m.from == sender; });
	};
	withdraw(stopped);
	for (const message &m : B.queued[stopped])
		if (m.waits)
			end_ipc(m.from, E_INVAL);
	B.queued.erase(stopped);
	B.ipcs.erase(stopped);
	B.threads[stopped].ipc = sim::IPC_DONE;
	std::vector<int> named;
	for (auto &[tid, c] : B.ipcs)
		if (c.from == stopped)
			named.push_back(tid);
	for (int tid : named) {
		withdraw(tid);
		end_ipc(tid, E_INVAL);
	}
}

extern "C" {

int twin_ipc(q7id_t to, q7id_t from, u32 tag)
{
	// As the board's kernel hands back r1: the sender of the message
	// received, else `from` as passed.
	__q7_ipc_sender = (u32)from;
	if (int r = call_checks::check_ipc(machine(), B.current, to, from, tag))
		return record(OP_IPC, {(u32)to, (u32)from, tag}, r);
	if (to != TID_NONE) {
		sim::sent_msg m{B.current, to, {}};
		memcpy(m.mr, __q7_ipc_regs, sizeof m.mr);
		m.mr[0] = tag;
		B.sent.push_back(m);
		// A scripted thread that waits for it takes it; else it is as if
		// its receiver took it later.
		hand_over(to, B.current, m.mr);
	}
	if (from != TID_NONE) {
		message m;
		if (!take(B.current, from, &m)) {
			// The console first, so a death test can see how the thread got here.
			std::string c = sim::console();
			fwrite(c.data(), 1, c.size(), stderr);
			fprintf(stderr, "twin: thread %d waits for a message and none will come\n",
				B.current);
			abort();
		}
		memcpy(__q7_ipc_regs, m.mr, sizeof m.mr);
		__q7_ipc_sender = (u32)m.from;
	}
	return record(OP_IPC, {(u32)to, (u32)from, tag}, 0);
}

int twin_map(void *phys, void *virt, u32 npages, u32 flags, q7id_t tid)
{
	u32 p = (u32)(uintptr_t)phys, v = (u32)(uintptr_t)virt;
	auto res = [&](int r) { return record(OP_MAP, {p, v, npages, flags, (u32)tid}, r); };
	if (int r; injected(OP_MAP, &r))
		return res(r);
	if (int r = call_checks::check_map(machine(), B.current, p, v, npages, flags, tid))
		return res(r);
	if (tid == PAGER_TID) {
		// The pager's space is this process: the twin has host memory
		// only behind the window and the utcb page.
		if (!in_pager_space(v, npages))
			return res(E_INVAL);
		int prot = PROT_READ | (flags == MAP_USR_RW ? PROT_WRITE : 0);
		void *r = mmap(virt, npages * PAGE_SIZE, prot, MAP_SHARED | MAP_FIXED, B.memfd, p);
		if (r != virt)
			return res(E_NOMEM);
		for (u32 i = 0; i < npages; i++)
			B.pager_frames[(v >> 12) + i] = p + i * PAGE_SIZE;
		return res(0);
	}
	u32 ap = flags == MAP_USR_RW ? PTE_AP_RW : PTE_AP_RO;
	for (u32 i = 0; i < npages; i++)
		B.spaces[tid].pt[(v >> 12) + i] = (p + i * PAGE_SIZE) | ap | PTE_SMALL_PAGE;
	return res(0);
}

int twin_unmap(void *virt, u32 npages, q7id_t tid)
{
	u32 v = (u32)(uintptr_t)virt;
	auto res = [&](int r) { return record(OP_UNMAP, {v, npages, (u32)tid}, r); };
	if (int r = call_checks::check_unmap(machine(), B.current, v, npages, tid))
		return res(r);
	if (tid == PAGER_TID) {
		if (!in_pager_space(v, npages))
			return res(E_INVAL);
		unreserve_back(v, npages * PAGE_SIZE);
		for (u32 i = 0; i < npages; i++)
			B.pager_frames.erase((v >> 12) + i);
		return res(0);
	}
	for (u32 i = 0; i < npages; i++)
		B.spaces[tid].pt.erase((v >> 12) + i);
	return res(0);
}

int twin_kread(u32 request, void *buf)
{
	auto res = [&](int r) { return record(OP_KREAD, {request}, r); };
	if (B.kread_fail.count(request))
		return res(B.kread_fail[request]);
	if (int r = call_checks::check_kread(B.current, request))
		return res(r);
	switch (request) {
	case KDATA_PAGE_MAP: memcpy(buf, &B.page_map, sizeof B.page_map); return res(0);
	case KDATA_BOOTDESC_SIZE: memcpy(buf, &B.bootdesc_size, sizeof(int)); return res(0);
	case KDATA_BOOTDESC: memcpy(buf, B.bootdesc.data(), B.bootdesc.size()); return res(0);
	}
	return res(E_INVAL);
}

int twin_getid(task_ids *ids)
{
	ids->tid = B.current;
	ids->spid = B.current;
	return 0; // not recorded: every map helper calls it
}

unsigned int twin_thread_switch(u32 dest)
{
	return (unsigned)record(OP_THREAD_SWITCH, {dest}, 0);
}

int twin_thread_control(unsigned int action, task_ids *ids)
{
	auto res = [&](int r) {
		return record(OP_THREAD_CONTROL, {action, (u32)ids->tid, (u32)ids->spid}, r);
	};
	if (int r; injected(OP_THREAD_CONTROL, &r))
		return res(r);
	if (int r = call_checks::check_thread_control(B.current, action))
		return res(r);
	if (action != THREAD_CREATE)
		if (int r = call_checks::check_thread_target(machine(), action, ids->tid))
			return res(r);
	switch (action) {
	case THREAD_CREATE: {
		int tid = B.next_tid++;
		sim::thread_state t;
		t.tid = t.spid = tid;
		B.threads[tid] = t;
		B.spaces[tid];
		ids->tid = ids->spid = tid;
		return res(0);
	}
	case THREAD_RUN: B.threads[ids->tid].running = true; return res(0);
	default: // THREAD_STOP
		if (B.stop_hook)
			B.stop_hook(ids->tid);
		B.threads[ids->tid].running = false;
		B.threads[ids->tid].stopped = true;
		release_waiters(ids->tid);
		// The space goes with the thread: every mapping and the table.
		B.spaces.erase(ids->tid);
		return res(0);
	}
}

int twin_exchange_registers(unsigned int pc, unsigned int sp, q7id_t pager, q7id_t tid)
{
	auto res = [&](int r) { return record(OP_EXCHANGE_REGISTERS, {pc, sp, (u32)pager, (u32)tid}, r); };
	if (int r; injected(OP_EXCHANGE_REGISTERS, &r))
		return res(r);
	if (int r = call_checks::check_exchange_registers(machine(), B.current, pc, sp, pager, tid))
		return res(r);
	B.threads[tid].pc = pc;
	B.threads[tid].sp = sp;
	B.threads[tid].pager = pager;
	B.threads[tid].started = true;
	return res(0);
}

int twin_kmem_grant(unsigned long pfn, int npages)
{
	auto res = [&](int r) { return record(OP_KMEM_GRANT, {(u32)pfn, (u32)npages}, r); };
	if (int r = call_checks::check_kmem_grant(machine(), B.current, (u32)pfn, npages))
		return res(r);
	// The checks keep the range inside RAM: both ends fit 32 bits.
	u32 start = (u32)pfn << PAGE_SHIFT, end = start + (u32)npages * PAGE_SIZE;
	B.grants.push_back({start, end});
	// Granted frames become the kernel's page tables: as on the board, no
	// space keeps a mapping of them, the pager's included.
	auto granted_frame = [&](u32 d) {
		return (d & PTE_FRAME_MASK) >= start && (d & PTE_FRAME_MASK) < end;
	};
	for (auto &[tid, s] : B.spaces)
		std::erase_if(s.pt, [&](const auto &e) { return granted_frame(e.second); });
	std::erase_if(B.pager_frames, [&](const auto &e) {
		if (!granted_frame(e.second))
			return false;
		unreserve_back(e.first << PAGE_SHIFT, PAGE_SIZE);
		return true;
	});
	return res(0);
}

// Behind the kip's unbound slots, as on the board.
int twin_unbound()
{
	return E_NOSYS;
}

// The kip's clock: microseconds since the last reset, from the host's
// monotonic clock (the board's timer counts at 1 MHz too).
u64 twin_system_clock()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return (u64)now.tv_sec * 1000000 + (u64)now.tv_nsec / 1000 - B.clock_zero;
}

int twin_kmem_reclaim(unsigned long *pfn, int *npages)
{
	if (int r = call_checks::check_kmem_reclaim(B.current))
		return record(OP_KMEM_RECLAIM, {}, r);
	*pfn = 0;
	*npages = 0;
	return record(OP_KMEM_RECLAIM, {}, 0);
}

} // extern "C"

void map_fixed_once()
{
	if (mapped_fixed)
		return;
	B.memfd = memfd_create("twin-ram", 0);
	if (B.memfd < 0 || ftruncate(B.memfd, sim::RAM_BYTES) != 0)
		die("physical memory", 0);
	B.ram = (u8 *)mmap(nullptr, sim::RAM_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED, B.memfd, 0);
	if (B.ram == MAP_FAILED)
		die("physical memory", 0);

	void *k = mmap((void *)(uintptr_t)KIP_ADDRESS, PAGE_SIZE, PROT_READ | PROT_WRITE,
		       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
	if (k != (void *)(uintptr_t)KIP_ADDRESS)
		die("the kernel interface page", KIP_ADDRESS);
	reserve(PAGER_WINDOW, PAGER_WINDOW_END - PAGER_WINDOW, "the physical-memory window");
	reserve(UTCB_ADDRESS, PAGE_SIZE, "the utcb page");
	mapped_fixed = true;
}

} // namespace

namespace sim {

void reset()
{
	map_fixed_once();
	// Zero all of RAM: dropping the file's pages keeps every mapping valid.
	if (ftruncate(B.memfd, 0) != 0 || ftruncate(B.memfd, RAM_BYTES) != 0)
		die("physical memory", 0);
	unreserve_back(PAGER_WINDOW, PAGER_WINDOW_END - PAGER_WINDOW);
	unreserve_back(UTCB_ADDRESS, PAGE_SIZE);

	int fd = B.memfd;
	u8 *ram = B.ram;
	B = board{};
	B.memfd = fd;
	B.ram = ram;

	struct kip *k = (struct kip *)(uintptr_t)KIP_ADDRESS;
	memset(k, 0, PAGE_SIZE);
	// Each operation's slot its twin_ function, of the slot's very type.
#define X(name, ...) \
	{ \
		__q7_##name##_t op = twin_##name; \
		k->name = (u32)(uintptr_t)op; \
	}
	Q7_OPS(X)
#undef X
#define X(name, ID) k->name = (u32)(uintptr_t)twin_unbound;
	Q7_UNBOUND(X)
#undef X
#define X(name, ID, result) \
	{ \
		__q7_##name##_t code = twin_##name; \
		k->name = (u32)(uintptr_t)code; \
	}
	Q7_USER_CODE(X)
#undef X
	B.clock_zero = 0;
	B.clock_zero = twin_system_clock();
	*(u32 *)(uintptr_t)UTCB_REF_ADDRESS = UTCB_ADDRESS;
	__q7_init();

	memset(__q7_ipc_regs, 0, 6 * sizeof(u32));
	uart_reset();
}

u8 *phys(u32 p)
{
	return B.ram + p;
}

void set_page_map(const page_bitmap &map)
{
	B.page_map = map;
}

void set_bootdesc(const void *bytes, int size)
{
	B.bootdesc.assign((const u8 *)bytes, (const u8 *)bytes + size);
	B.bootdesc_size = size;
}

void set_bootdesc_size(int size)
{
	B.bootdesc_size = size;
}
void fail_kread(u32 request, int result)
{
	B.kread_fail[request] = result;
}
void set_kernel_end(u32 bytes)
{
	B.kernel_end = bytes;
}
void fail_call(q7_op op, int nth, int result, int times)
{
	B.fail[op] = {nth, result, times};
}

std::vector<call> &calls()
{
	return B.calls;
}

const char *op_name(q7_op op)
{
	static const char *const names[] = {
#define NAME(name, ...) #name,
		Q7_OPS(NAME)
#undef NAME
	};
	return op < OP_COUNT ? names[op] : "no operation";
}

std::vector<call> calls_named(q7_op op)
{
	std::vector<call> out;
	for (auto &c : B.calls)
		if (c.op == op)
			out.push_back(c);
	return out;
}

// Another thread runs: the binding's copy of its own id belonged to the
// thread that ran before, as each board thread has its own copy.
void run_as(int tid)
{
	B.current = tid;
	__q7_self_tid = TID_NONE;
}

namespace {

message make_message(int from, u32 tag, const u32 mr1_5[5], bool waits)
{
	message m{from, {tag}, waits};
	for (int i = 0; i < 5; i++)
		m.mr[i + 1] = mr1_5 ? mr1_5[i] : 0;
	return m;
}

void post_to(int to, int from, u32 tag, const u32 mr1_5[5])
{
	B.queued[to].push_back(make_message(from, tag, mr1_5, false));
}

// A message from the kernel to the pager: `record` (fault_kdata or
// exception_kdata) is message registers 1 to 5, as it is on the board.
template <class R>
void post_record(int tid, u32 tag, const R &record)
{
	u32 mr[5];
	static_assert(sizeof(record) == sizeof(mr));
	memcpy(mr, &record, sizeof(mr));
	post_to(PAGER_TID, tid, tag, mr);
}

} // namespace

void post(int from, u32 tag, const u32 mr1_5[5])
{
	post_to(B.current, from, tag, mr1_5);
}

size_t pending()
{
	return B.queued[B.current].size();
}

void ipc(int tid, int to, int from, u32 tag, const u32 mr1_5[5])
{
	if (int r = call_checks::check_ipc(machine(), tid, to, from, tag)) {
		end_ipc(tid, r);
		return;
	}
	message m = make_message(tid, tag, mr1_5, true);
	B.ipcs[tid] = {to, from};
	if (to == TID_NONE) {
		if (from != TID_NONE)
			receive_phase(tid);
		else
			end_ipc(tid, 0);
	} else if (hand_over(to, tid, m.mr)) {
		send_taken(tid);
	} else {
		B.threads[tid].ipc = IPC_SENDING;
		B.queued[to].push_back(m);
	}
}
std::vector<sent_msg> &sent()
{
	return B.sent;
}

u32 pte(int tid, u32 vaddr)
{
	auto s = B.spaces.find(tid);
	if (s == B.spaces.end())
		return 0;
	auto e = s->second.pt.find(vaddr >> 12);
	return e == s->second.pt.end() ? 0 : e->second;
}

std::map<u32, u32> ptes(int tid)
{
	auto s = B.spaces.find(tid);
	return s == B.spaces.end() ? std::map<u32, u32>{} : s->second.pt;
}

const thread_state *thread(int tid)
{
	auto t = B.threads.find(tid);
	return t == B.threads.end() ? nullptr : &t->second;
}

int thread_count()
{
	return (int)B.threads.size();
}
void set_pager_turn(void (*turn)())
{
	B.turn = turn;
}
void set_stop_hook(std::function<void(int)> hook)
{
	B.stop_hook = std::move(hook);
}
bool has_space(int tid)
{
	return B.spaces.count(tid) != 0;
}
int faults_raised()
{
	return B.faults;
}

namespace {

enum access { READ, WRITE, FETCH };

bool allowed(u32 d, access a)
{
	u32 ap = d & PTE_AP_MASK;
	if (a == WRITE)
		return ap == PTE_AP_RW;
	return ap == PTE_AP_RW || ap == PTE_AP_RO;
}

// One turn of the pager, run as thread 0.
void pager_turn()
{
	int was = B.current;
	B.current = 0;
	B.turn();
	B.current = was;
}

// Runs the access, raising faults until it is allowed or the tries run out.
// Returns the descriptor that finally allowed it, or 0.
u32 attempt(int tid, u32 vaddr, access a, int tries)
{
	if (const thread_state *t = thread(tid); t && t->held)
		return 0;
	for (int i = 0; i <= tries; i++) {
		u32 d = pte(tid, vaddr);
		if (allowed(d, a))
			return d;
		if (i == tries)
			break;
		const thread_state *t = thread(tid);
		if (!t || t->stopped || !B.turn)
			return 0;
		// As an ARM926 reports them: translation fault (page) when
		// nothing is mapped, permission fault (page) otherwise.
		u32 fsr = a == FETCH ? FSR_PREFETCH | FSR_TRANSLATION_PAGE
				     : (d ? FSR_PERMISSION_PAGE : FSR_TRANSLATION_PAGE);
		u32 pc = a == FETCH ? vaddr : t->pc;
		post_record(tid, IPC_TAG_PAGE_FAULT, fault_kdata{pc, fsr, vaddr, tid, d});
		B.faults++;
		pager_turn();
	}
	return 0;
}

} // namespace

void raise_exception(int tid, u32 kind, u32 pc, u32 address, u32 fsr)
{
	post_record(tid, IPC_TAG_EXCEPTION, exception_kdata{pc, kind, address, tid, fsr});
	if (B.threads.count(tid))
		B.threads[tid].held = true;
	if (B.turn)
		pager_turn();
}

bool read(int tid, u32 vaddr, u8 *out, int tries)
{
	u32 d = attempt(tid, vaddr, READ, tries);
	if (!d)
		return false;
	*out = *phys((d & PTE_FRAME_MASK) | (vaddr & 0xfff));
	return true;
}

bool write(int tid, u32 vaddr, u8 value, int tries)
{
	u32 d = attempt(tid, vaddr, WRITE, tries);
	if (!d)
		return false;
	*phys((d & PTE_FRAME_MASK) | (vaddr & 0xfff)) = value;
	return true;
}

bool fetch(int tid, u32 vaddr, u32 *out, int tries)
{
	u32 d = attempt(tid, vaddr, FETCH, tries);
	if (!d)
		return false;
	if (out)
		memcpy(out, phys((d & PTE_FRAME_MASK) | (vaddr & 0xffc)), 4);
	return true;
}

} // namespace sim
