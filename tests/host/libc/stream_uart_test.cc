// The console streams and the PL011 driver on the twin's UART model.
#include "q7c.h"

#include <gtest/gtest.h>
#include <sim/sim.h>

#include "../../../libs/c/include/sys-userspace/arch-arm/arch/pl011_uart.h"
#include <q7/lib/bug.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using q7c::FILE;
using sim::reg_write;

// Picks one register's writes out of the model's log, oldest first. It returns copies, so the
// result can still be used after the log changes.
std::vector<reg_write> writes_to(u32 offset)
{
	std::vector<reg_write> w;
	for (const reg_write &x : sim::uart_writes())
		if (x.offset == offset)
			w.push_back(x);
	return w;
}

// Resets the model before each test, so console text and register counts start empty. The tests
// compare a standard stream's position with the one read at their start, because they don't assume
// it is zero.
struct streams : ::testing::Test {
	void SetUp() override { sim::reset(); }
};

TEST_F(streams, newline_leaves_as_line_feed_and_carriage_return)
{
	FILE *out = q7c::q7c_stdout;
	long pos = out->current_pos;
	EXPECT_EQ(q7c::q7c_fputc('\n', out), '\n');
	EXPECT_EQ(out->current_pos, pos + 1);
	EXPECT_EQ(sim::console(), std::string("\n\r"));

	// The carriage return exists only on the wire. These three characters count as 3 and move the
	// position from pos + 1 to pos + 4, though four bytes leave.
	EXPECT_EQ(q7c::q7c_printf("a\nb"), 3);
	EXPECT_EQ(out->current_pos, pos + 4);
	EXPECT_EQ(sim::console(), std::string("\n\ra\n\rb"));
}

TEST_F(streams, fputc_sends_the_low_byte_and_returns_c_unchanged)
{
	// 0x141 & 0xff is 0x41, the 'A' expected on the console, while the caller gets the full 0x141
	// back.
	EXPECT_EQ(q7c::q7c_fputc(0x141, q7c::q7c_stdout), 0x141);
	EXPECT_EQ(q7c::q7c_fputc(0xe9, q7c::q7c_stderr), 0xe9);
	EXPECT_EQ(q7c::q7c_fputc(-1, q7c::q7c_stdout), -1); // the byte 0xff, not a failure
	EXPECT_EQ(sim::console(), std::string("A\xe9\xff"));
	// stderr reaches the same port as stdout.
	EXPECT_EQ(q7c::q7c_stderr->write_fn, q7c::q7c_stdout->write_fn);
}

TEST_F(streams, standard_streams_are_unbuffered_and_start_at_zero)
{
	for (FILE *f : {q7c::q7c_stdin, q7c::q7c_stdout, q7c::q7c_stderr}) {
		EXPECT_EQ(f->buffering_mode, 2);
		EXPECT_EQ(f->buffer, nullptr);
		EXPECT_EQ(f->handle, nullptr);
		EXPECT_EQ(f->read_fn, nullptr);
	}
	EXPECT_EQ(q7c::q7c_stdin->write_fn, nullptr);
	EXPECT_EQ(q7c::q7c_stdout, &q7c::__stdout);
}

TEST_F(streams, writer_waits_while_the_transmit_buffer_is_full)
{
	// The hold is counted in reads of the flag register, so a writer that didn't poll it would
	// never see room.
	sim::uart_hold_txff(3);
	EXPECT_EQ(q7c::q7c_fputc('x', q7c::q7c_stdout), 'x');
	EXPECT_EQ(sim::uart_fr_reads(), 4);	 // three polls full, one with room
	ASSERT_EQ(writes_to(UARTDR).size(), 1u); // nothing written while full
	EXPECT_EQ(sim::console(), "x");
}

// Taking 0 of the 1 byte offered is how a write function reports failure to fputc.
size_t short_write(void *, long, size_t, void *)
{
	return 0;
}
// Records two entries a call, the position and then the byte. The byte is read as unsigned so that
// 0xab is logged as 171 and not as a negative number. The handle must point to a vector of long.
size_t good_write(void *data, long position, size_t count, void *handle)
{
	auto *seen = (std::vector<long> *)handle;
	seen->push_back(position);
	seen->push_back(*(unsigned char *)data);
	return count;
}

TEST_F(streams, fputc_passes_position_and_handle_and_reports_a_short_write)
{
	std::vector<long> seen;
	FILE f{};
	f.handle = &seen;
	f.write_fn = good_write;
	f.current_pos = 41;
	EXPECT_EQ(q7c::q7c_fputc(0x1ab, &f), 0x1ab);
	EXPECT_EQ(seen, (std::vector<long>{41, 0xab}));
	EXPECT_EQ(f.current_pos, 42);

	// After the failed write the position must stay at 42, since it counts only bytes the device
	// took.
	f.write_fn = short_write;
	EXPECT_EQ(q7c::q7c_fputc('z', &f), -1);
	EXPECT_EQ(f.current_pos, 42);

	// stdin has no write function: refused, not called through null.
	long pos = q7c::q7c_stdin->current_pos;
	EXPECT_EQ(q7c::q7c_fputc('z', q7c::q7c_stdin), -1);
	EXPECT_EQ(q7c::q7c_stdin->current_pos, pos);
	EXPECT_EQ(sim::console(), "");
}

// A device that takes at most `per_call` bytes a call, and after `budget`
// bytes in all takes none: what it took, and how many calls were given a
// position other than where its bytes so far end.
struct slow_device {
	size_t per_call;
	size_t budget;
	// Position expected for the first byte; it must equal the stream's current_pos when writing
	// starts, or each call counts as wrong.
	long base;
	std::string taken;
	int calls = 0;
	int wrong_positions = 0;

	static size_t write(void *data, long position, size_t count, void *handle)
	{
		auto *d = (slow_device *)handle;
		d->calls++;
		if (position != d->base + (long)d->taken.size())
			d->wrong_positions++;
		// The subtraction can't wrap, because k never exceeds what is left of the budget. With
		// per_call 2 and budget 1, the first call takes 1 byte and later ones take 0.
		size_t k = std::min({count, d->per_call, d->budget - d->taken.size()});
		d->taken.append((const char *)data, k);
		return k;
	}
};

int format_to(FILE *f, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	int r = q7c::q7c_vfprintf(f, fmt, ap);
	va_end(ap);
	return r;
}

// Formats with every kind of run the engine hands over: text, padding
// longer than its 16-byte pieces, prefixes, digits, strings, echoes.
#define EVERY_KIND \
	"INITTASK: Handling fault from %d.\n|%-20s|%#018llx|%+.12d|%c%%%q|%30p|%n", 12, "pager", \
		0x123456789abcULL, -5, 'z', (void *)0, &count

TEST_F(streams, a_stream_taking_fewer_bytes_than_offered_gets_them_all)
{
	// EVERY_KIND stores through &count, so a function using the macro needs an int of this name.
	// Its %n comes last, which is why count must end equal to the returned total.
	int count = 0;
	// The console run is the reference: 125 characters, the line feed counted once.
	const int want = format_to(q7c::q7c_stdout, EVERY_KIND);
	const std::string console = sim::console();
	for (size_t per_call : {(size_t)1, (size_t)3, (size_t)1000}) {
		SCOPED_TRACE(testing::Message() << per_call << " bytes a call");
		slow_device d{per_call, (size_t)-1, 100};
		FILE f{};
		f.handle = &d;
		f.write_fn = slow_device::write;
		f.current_pos = 100;
		count = 0;
		EXPECT_EQ(format_to(&f, EVERY_KIND), want);
		EXPECT_EQ(count, want);
		// The device received a bare line feed, so wire() must add the carriage return before the
		// two texts can be compared.
		EXPECT_EQ(sim::wire(d.taken), console);
		EXPECT_EQ(f.current_pos, 100 + want);
		EXPECT_EQ(d.wrong_positions, 0);
		// With one byte a call, any empty or repeated offer would make the calls outnumber the
		// characters.
		if (per_call == 1) {
			EXPECT_EQ(d.calls, want);
		}
	}
}

// A device that stops taking bytes: what it took is a prefix of the text,
// its position says how much, and the count is still all that was produced.
TEST_F(streams, a_failing_stream_still_gets_the_count_produced)
{
	int count = 0;
	const int want = format_to(q7c::q7c_stdout, EVERY_KIND);
	char all[256];
	// Ensures the memory copy below is complete: its limit of 255 leaves the last byte of the
	// array for the null.
	ASSERT_LT(want, (int)sizeof all);
	count = 0;
	ASSERT_EQ(format_mem(all, sizeof all - 1, EVERY_KIND), want);
	// The budgets stop the device at different points: 0 before anything, 1 inside a two-byte
	// take, 10 after "INITTASK: ", and 40 right after "pager", where its padding begins.
	for (size_t budget : {(size_t)0, (size_t)1, (size_t)10, (size_t)40}) {
		SCOPED_TRACE(testing::Message() << "fails after " << budget << " bytes");
		slow_device d{2, budget, 0};
		FILE f{};
		f.handle = &d;
		f.write_fn = slow_device::write;
		EXPECT_EQ(format_to(&f, EVERY_KIND), want);
		EXPECT_EQ(d.taken, std::string(all, budget));
		EXPECT_EQ(f.current_pos, (long)budget);
	}
}

// A device that refuses some calls outright (takes nothing) and takes at
// most per_call bytes of the others. It holds the text the engine produces
// and follows where the engine must be in it: a call that took k bytes
// moves that far on, a refused call moves one byte on (that byte dropped).
// Every call must offer exactly the text from there.
struct refusing_device {
	enum class refuses { every_call, every_second_call, first_call_only };
	refuses rule;
	size_t per_call;
	std::string text; // all the engine produces, from memory mode
	size_t at = 0;	  // the next byte the engine must offer
	std::string taken;
	std::vector<size_t> refused; // where in text each refused call began
	int calls = 0;
	int wrong_offers = 0;
	int wrong_positions = 0;

	bool refuse() const
	{
		switch (rule) {
		case refuses::every_call: return true;
		case refuses::every_second_call: return calls % 2 == 0;
		case refuses::first_call_only: return calls == 1;
		}
		return false;
	}

	static size_t write(void *data, long position, size_t count, void *handle)
	{
		auto *d = (refusing_device *)handle;
		d->calls++;
		if (count == 0 || d->text.compare(d->at, count, (const char *)data, count) != 0 ||
		    d->at + count > d->text.size())
			d->wrong_offers++;
		if (position != (long)d->taken.size())
			d->wrong_positions++;
		if (d->refuse()) {
			d->refused.push_back(d->at++);
			return 0;
		}
		const size_t k = std::min(count, d->per_call);
		d->taken.append((const char *)data, k);
		d->at += k;
		return k;
	}
};

// Text, padding and zero runs longer than the 16-byte pieces padding goes
// out in, and the other kinds of run.
#define LONG_RUNS \
	"a text run well over sixteen bytes long|%43s|%-40d|%040d|%#30x|%s|%n", "", 7, -12, 0xbeefu, \
		"a string argument longer than sixteen bytes", &count

TEST_F(streams, a_refused_call_drops_one_byte_and_the_rest_is_offered)
{
	using refuses = refusing_device::refuses;
	int count = 0;
	char all[512];
	const int want = format_mem(all, sizeof all - 1, LONG_RUNS);
	ASSERT_LT(want, (int)sizeof all - 1);
	for (refuses rule : {refuses::every_call, refuses::every_second_call, refuses::first_call_only})
		for (size_t per_call : {(size_t)1, (size_t)5, (size_t)1000}) {
			SCOPED_TRACE(testing::Message()
				     << "rule " << (int)rule << ", " << per_call << " bytes a call");
			refusing_device d{rule, per_call, std::string(all, (size_t)want)};
			FILE f{};
			f.handle = &d;
			f.write_fn = refusing_device::write;
			count = 0;
			EXPECT_EQ(format_to(&f, LONG_RUNS), want);
			EXPECT_EQ(count, want);
			EXPECT_EQ(d.at, (size_t)want) << "not every byte was offered";
			EXPECT_EQ(d.wrong_offers, 0);
			EXPECT_EQ(d.wrong_positions, 0);
			EXPECT_EQ(f.current_pos, (long)d.taken.size());
			// What the device took is the text less the first byte of
			// each refused offer, and nothing else.
			std::string kept = d.text;
			for (size_t i = d.refused.size(); i--;)
				kept.erase(d.refused[i], 1);
			EXPECT_EQ(d.taken, kept);
			switch (rule) {
			case refuses::every_call:
				EXPECT_EQ(d.taken, "");
				EXPECT_EQ(d.calls, want);
				break;
			case refuses::first_call_only:
				EXPECT_EQ(d.taken, std::string(all + 1, (size_t)want - 1));
				break;
			case refuses::every_second_call:
				EXPECT_EQ(d.taken.size() + (size_t)(d.calls / 2), (size_t)want);
				break;
			}
		}
}

TEST_F(streams, console_write_path_passes_every_byte_in_order)
{
	char data[] = {'o', '\n', 'k', '\0', '\r'};
	// The result is 5, the bytes offered, although the added carriage return makes six on the
	// wire. The position 999 has no effect on the output.
	EXPECT_EQ(q7c::q7kdb_write(data, 999, sizeof data, nullptr), sizeof data);
	EXPECT_EQ(q7c::ser_out('!'), 0);
	EXPECT_EQ(q7c::__fputc(0x23f, nullptr), 0);
	// The explicit length of 8 keeps the text from ending at its embedded null. A lone carriage
	// return passes unchanged, and 0x23f arrives as 0x3f, '?'.
	EXPECT_EQ(sim::console(), std::string("o\n\rk\0\r!?", 8));
}

// printf's text runs reach the console as they are scanned, not through
// q7kdb_write: the same bytes, each run ending at its '%' or terminator.
TEST_F(streams, console_text_runs_send_what_the_write_path_sends)
{
	const char *texts[] = {"", "%d", "ab%", "line\n\nend", "\x80\xff%%\n", "INITTASK: Initiating ipc.\n"};
	for (const char *t : texts) {
		sim::reset();
		size_t run = strcspn(t, "%");
		q7c::q7kdb_write((void *)t, 0, run, nullptr);
		const std::string want = sim::console();
		sim::reset();
		EXPECT_EQ(q7c::q7kdb_write_text(t), t + run) << t;
		EXPECT_EQ(sim::console(), want) << t;
	}
	// Through printf, the position counts the run's bytes, not the added
	// carriage returns.
	sim::reset();
	long pos = q7c::q7c_stdout->current_pos;
	EXPECT_EQ(q7c::q7c_printf("a\nb%dc\n", 7), 6);
	EXPECT_EQ(q7c::q7c_stdout->current_pos, pos + 6);
	EXPECT_EQ(sim::console(), std::string("a\n\rb7c\n\r"));
}

// A death test runs the call in a child process, so the halt doesn't end the test program. The
// expected text is a regular expression searched for in the child's error output.
TEST(bug_report, prints_file_function_and_line_then_halts)
{
	sim::reset();
	EXPECT_DEATH(__bug("src/memory.cc", "do_page_fault", 123),
		     "BUG in file: src/memory.cc function: do_page_fault line: 123\n\r");
}

struct pl011 : ::testing::Test {
	void SetUp() override { sim::reset(); }
};

TEST_F(pl011, initialise_programs_the_console_line_and_keeps_other_bits)
{
	// Bits the driver has no business with survive: UARTCR is not cleared
	// first (RTS and loopback set here), and UARTLCR_H keeps even parity
	// select while FIFOs, parity and two stop bits go.
	constexpr u32 CR_PRESET = (1u << 11) | (1u << 7);
	constexpr u32 LCR_EPS = 1u << 2;
	sim::uart_set_reg(UARTCR, CR_PRESET);
	sim::uart_set_reg(UARTLCR_H, UARTLCR_H_FEN | UARTLCR_H_PEN | UARTLCR_H_STP2 | LCR_EPS);
	sim::uart_set_reg(UARTIMSC, 0x040);
	sim::uart_set_reg(UARTIBRD, 1);
	sim::uart_set_reg(UARTFBRD, 5);
	pl011_uart u = {};
	// Nonzero counters make the clearing visible.
	u.frame_errors = u.parity_errors = u.break_errors = u.overrun_errors = 7;

	EXPECT_EQ(pl011_initialise(&u), 0);
	EXPECT_EQ(u.frame_errors + u.parity_errors + u.break_errors + u.overrun_errors, 0u);
	EXPECT_EQ(sim::uart_reg(UARTLCR_H), (3u << 5) | LCR_EPS); // 8N1, no FIFOs
	EXPECT_EQ(sim::uart_reg(UARTIBRD), 39u);
	EXPECT_EQ(sim::uart_reg(UARTFBRD), 0u);
	EXPECT_EQ(sim::uart_reg(UARTIMSC), 0x3ffu);
	EXPECT_EQ(sim::uart_reg(UARTCR), CR_PRESET | UARTCR_RXE | UARTCR_TXE | UARTCR_UARTEN);
	// Checks each write and not just the final value, so clearing the preset bits and restoring
	// them later would fail too.
	for (const reg_write &w : writes_to(UARTCR))
		EXPECT_EQ(w.value & CR_PRESET, CR_PRESET) << "UARTCR written without its preset bits";
	// The divisors are latched by a line-control write after them.
	const auto &all = sim::uart_writes();
	// Index 0 doubles as "not found". fbrd ends at the last fraction write and latch at the first
	// line-control write after one; if either is missing, the comparison below fails.
	size_t fbrd = 0, latch = 0;
	for (size_t i = 0; i < all.size(); i++) {
		if (all[i].offset == UARTFBRD)
			fbrd = i;
		if (all[i].offset == UARTLCR_H && fbrd && !latch)
			latch = i;
	}
	EXPECT_GT(latch, fbrd);
	EXPECT_TRUE(writes_to(UARTDR).empty());
}

TEST_F(pl011, platform_init_sets_up_the_global_driver_object)
{
	uart.frame_errors = uart.overrun_errors = 3;
	platform_init();
	EXPECT_EQ(uart.frame_errors + uart.overrun_errors, 0u);
	EXPECT_EQ(uart.base, 0u);
	// With nothing preset after the reset, exactly the three enable bits must be set.
	EXPECT_EQ(sim::uart_reg(UARTCR), UARTCR_RXE | UARTCR_TXE | UARTCR_UARTEN);
	EXPECT_EQ(sim::uart_reg(UARTIBRD), 39u);
}

TEST_F(pl011, baudrate_always_programs_38400_from_24_mhz)
{
	// The arguments don't affect the result, even a clock of 0. The expected 39 is the whole part
	// of 24000000 / (16 * 38400).
	struct {
		unsigned baud, clk;
	} rows[] = {{38400, 24000000}, {9600, 0}, {115200, 14745600}, {1, 1}, {200000, 0}};
	for (auto t : rows) {
		SCOPED_TRACE(testing::Message() << t.baud << " baud, clock " << t.clk);
		sim::reset();
		// Presets differ from the expected divisors and don't enter the write log. The exact
		// comparison therefore proves three writes in this order, the last putting line control
		// back unchanged to latch the divisors.
		sim::uart_set_reg(UARTIBRD, 0xffff);
		sim::uart_set_reg(UARTFBRD, 0x3f);
		sim::uart_set_reg(UARTLCR_H, 0x72);
		pl011_set_baudrate(t.baud, t.clk);
		EXPECT_EQ(sim::uart_writes(),
			  (std::vector<reg_write>{{UARTIBRD, 39}, {UARTFBRD, 0}, {UARTLCR_H, 0x72}}));
	}
}

TEST_F(pl011, word_width_out_of_range_selects_8_bits)
{
	// Sizes 5 to 8 encode as size - 5. For 6 the field is 1 << 5, so the register ends as 0x9e |
	// 0x20 = 0xbe.
	struct {
		int size;
		u32 wlen;
	} rows[] = {{4, 3}, {9, 3}, {-1, 3}, {5, 0}, {6, 1}, {7, 2}, {8, 3}};
	for (auto t : rows) {
		SCOPED_TRACE(testing::Message() << "size " << t.size);
		sim::reset();
		constexpr u32 OTHERS = 0x9e; // every UARTLCR_H bit but WLEN
		// The length field starts with both bits set, so a driver that only ORed in the new length
		// would fail for 5, 6 and 7.
		sim::uart_set_reg(UARTLCR_H, OTHERS | UARTLCR_H_WLEN);
		pl011_set_word_width(t.size);
		EXPECT_EQ(sim::uart_reg(UARTLCR_H), OTHERS | t.wlen << 5);
		// WLEN is cleared in a write of its own before the new length.
		ASSERT_EQ(sim::uart_writes().size(), 2u);
		EXPECT_EQ(sim::uart_writes()[0].value, OTHERS);
	}
}

TEST_F(pl011, line_control_helpers_touch_only_their_bits)
{
	sim::uart_set_reg(UARTLCR_H, 0xff);
	pl011_set_stopbits(1);
	EXPECT_EQ(sim::uart_reg(UARTLCR_H), 0xffu & ~UARTLCR_H_STP2);
	pl011_set_stopbits(2);
	EXPECT_EQ(sim::uart_reg(UARTLCR_H), 0xffu);
	// A count other than 2 selects one stop bit, so 3 clears the bit that the previous call set.
	pl011_set_stopbits(3);
	EXPECT_EQ(sim::uart_reg(UARTLCR_H), 0xffu & ~UARTLCR_H_STP2);
	pl011_disable_fifos();
	pl011_parity_disable();
	EXPECT_EQ(sim::uart_reg(UARTLCR_H), 0xffu & ~(UARTLCR_H_STP2 | UARTLCR_H_FEN | UARTLCR_H_PEN));
}

TEST_F(pl011, irq_mask_ignores_flags_beyond_the_ten_bits)
{
	sim::uart_set_reg(UARTIMSC, 0x021);
	pl011_set_irq_mask(0x400);
	// A mask with any bit above 0x3ff is refused whole, not trimmed: this one contains all ten
	// valid bits, and 0x401 below contains bit 0, which is set, yet nothing is written.
	pl011_set_irq_mask(0xffffffff);
	pl011_clr_irq_mask(0x401);
	EXPECT_EQ(sim::uart_reg(UARTIMSC), 0x021u);
	EXPECT_TRUE(sim::uart_writes().empty());
	// Valid masks merge with what is there: 0x021 | 0x300 is 0x321, and clearing bit 0 leaves
	// 0x320.
	pl011_set_irq_mask(0x300);
	EXPECT_EQ(sim::uart_reg(UARTIMSC), 0x321u);
	pl011_clr_irq_mask(0x001);
	EXPECT_EQ(sim::uart_reg(UARTIMSC), 0x320u);
	pl011_set_irq_mask(0x3ff);
	EXPECT_EQ(sim::uart_reg(UARTIMSC), 0x3ffu);
	pl011_clr_irq_mask(0x3ff);
	EXPECT_EQ(sim::uart_reg(UARTIMSC), 0u);
}

TEST_F(pl011, tx_char_refuses_when_full_and_zero_extends)
{
	// Full for a single flag read: the first call gives up at once instead of waiting as the
	// console writer does, and the second finds room.
	sim::uart_hold_txff(1);
	EXPECT_EQ(pl011_tx_char('a'), -2);
	EXPECT_TRUE(sim::uart_writes().empty());
	// Where char is signed this value is negative; widened without a cast to unsigned, it would
	// reach the register as 0xffffffe9.
	EXPECT_EQ(pl011_tx_char((char)0xe9), 0);
	EXPECT_EQ(sim::uart_writes(), (std::vector<reg_write>{{UARTDR, 0xe9}}));
}

TEST_F(pl011, rx_char_reports_empty_data_and_error_flags)
{
	// A marker value, to show that an empty receiver leaves the caller's character alone.
	char c = 'q';
	EXPECT_EQ(pl011_rx_char(&c), -2);
	EXPECT_EQ(c, 'q');
	// Bits 8 to 11 of the data register are the error flags, each tried alone and then together as
	// 0xf41. 0x0c1 sets bit 7, which is still data, so it succeeds.
	struct {
		u32 dr;
		int result;
	} rows[] = {{0x041, 0}, {0x0c1, 0}, {0x141, -1}, {0x241, -1}, {0x441, -1}, {0x841, -1}, {0xf41, -1}};
	for (auto t : rows) {
		SCOPED_TRACE(testing::Message() << std::hex << "UARTDR 0x" << t.dr);
		uart.frame_errors = 0;
		sim::uart_receive(t.dr);
		c = 0;
		EXPECT_EQ(pl011_rx_char(&c), t.result);
		// The byte is delivered even when the result is -1; for 0x141 the caller still gets 0x41.
		EXPECT_EQ((unsigned char)c, t.dr & 0xff);
		EXPECT_EQ(uart.frame_errors, 0u); // no counting
	}
}

} // namespace
