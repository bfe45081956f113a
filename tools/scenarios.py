#!/usr/bin/env python3
"""The board scenarios: each folder tests/target/<scenario>/ builds its task
images and boot ELFs and says in scenario.toml what a good boot of each
shows. tools/boot-test checks the boots against these files; ./run boots
any of them. The one QEMU runner, for the boot test, the bench and ./run.

    tools/scenarios.py list            one line per boot: name and what it shows
    tools/scenarios.py name NAME       the boot called NAME or boot-NAME
    tools/scenarios.py select NAME...  the boots the names pick (a boot, the
                                       boot without "boot-", or a folder),
                                       each with the command that checks it
    tools/scenarios.py console [--gdb] [--mem MB] BUILD_DIR NAME
                                       boots BUILD_DIR/NAME.elf with the options
                                       of its scenario, console on this terminal;
                                       --gdb halts it with gdb-multiarch attached
                                       and every packed image's symbols loaded

scenario.toml holds one table per boot ELF, named as the ELF. Its keys, all
but `about` optional; a check's description is the key it is filed under:

  about    one line: what the boot shows
  pager    "pagerd", the real pager (the default), whose start-up, page-map
           listing, fault and sync lines are checked on every boot; or
           "bringup", a pager of the scenario's own
  memory   the board's RAM in MB (QEMU -m); QEMU's default is 128
  qemu     [option, ...]: further QEMU options the boot needs
  checked_by  the command that runs and checks this boot in place of
           tools/boot-test (./test runs it)
  syncs    tasks that sync with the pager (by default the boot's images of
           the test tasks' libraries, ipctest_lib and synctest_lib, whose
           mains sync once each); the run waits for the pager's sync lines
  wait     {line = n}: the run is complete once each line has come n times
           (besides the syncs, the refusals and the judges' last lines)
  judges   {tag = n}: n tasks judge themselves: each prints verdicts,
           "PASS <tag>: <what>" or "FAIL <tag>: <what>", which the checker
           relays as its own, and ends with "<tag>: done, N checks."
  never    {check = line}: a line that must never appear; it ends the run
  count    {check = {line = n}}: lines that appear exactly n times
  order    {check = [line, ...]}: lines that appear in this order, among the
           tasks' lines after the last task started
  exactly  check: those lines are the `order` lines and no others
  follows  {check = [a, b]}: line a appears, and line b directly after each
  refused  [{task, thread, name, line, kind, no_vma, address, announce,
           never, waits}]: the pager refuses a fault of image `task` (thread
           `thread`, by default the image's place in the boot; called `name`
           in the checks, by default `task`) with one `line` ("Illegal
           access", "No memory to serve fault"), after "Hmm. No vma ..." if
           no_vma; or, given the exception's `kind`, with one "Exception"
           line, after which it never hears of the task again, since the
           kernel holds it. In this order, and no other refusals. It stops
           the task and says so once, with the pages it gave back. The task
           first prints one line matching the regular expression `announce`;
           it is refused at `address`, or at the address of the announce
           line's group `address`, or inside the range of its groups `start`
           and `pages` (and gives back at least the pages it touched); an
           exception whose announce line has none of these (a trap of the
           runtime's, as after a failed assert) comes anywhere in the image. It
           never prints `never`. With waits = {thread, line}: the task
           prints `line` and its announce line only after the pager stopped
           that thread
  bad_first  the refused tasks are threads 1, 2, ...: another task is
           served after each is stopped, and every sync comes after the
           last refusal
  all_back the pager has as many free pages after the last stop as after
           any stop before
  over_share  [{thread, for, or_refused, announce, never}]: a fault of
           thread `for` finds no frame and the pager stops thread `thread`,
           the largest holder over its share, for it: one line saying so in
           the turn that serves that fault, the stop line right after,
           giving back at least the pages the line says it held, and nothing
           of the thread afterwards. In all, these stops and no others. With
           or_refused = true, should the fault that finds no frame be
           thread `thread`'s own instead (two tasks that take frames in
           turn, which of them runs memory out hangs on the frames free),
           the pager may as well refuse it with "No memory to serve fault":
           then it is checked as a `refused` entry with that line and the
           entry's `announce` and `never`
  ends     [{thread, status, aborted, announce}]: thread `thread` ends
           itself: the pager's one line "INITTASK: Task N exited with status
           S." (S = `status`), or with aborted = true "INITTASK: Task N
           aborted.", after the task printed one line matching `announce`
           if given; its stop line right after, and nothing of the thread
           afterwards. These ends and no others; no heap or exit request is
           refused or ignored
  shares   n: each task refused partway through the range it announced,
           but the first, touched at least n per cent of the pages the
           first touched before its refusal
"""
import os
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time
import tomllib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDER = os.path.join(ROOT, 'tests', 'target')

KEYS = {'about', 'pager', 'memory', 'syncs', 'wait', 'judges', 'never', 'count', 'order',
        'exactly', 'follows', 'refused', 'bad_first', 'all_back', 'shares', 'qemu', 'checked_by',
        'over_share', 'ends'}
REFUSED_KEYS = {'task', 'thread', 'name', 'line', 'kind', 'no_vma', 'address', 'announce', 'never', 'waits'}
OVER_SHARE_KEYS = {'thread', 'for'}
OR_REFUSED_KEYS = {'or_refused', 'announce', 'never'}
ENDS_KEYS = {'thread', 'status', 'aborted', 'announce'}
PAGERS = {'pagerd', 'bringup'}
# Lines of a kernel panic, a pager defect or a fault nobody may take, which
# end every boot, the bench's included, as a failure.
CRASH_MARKERS = ['BUG in file', 'FATAL', 'KERNEL PANIC', 'KERNEL:', 'Illegal access']


def load():
    """{boot name: its table} of every scenario file, in the order of the
    folders' names; exits on a key no checker reads, so a misspelt
    expectation cannot go unchecked."""
    boots = {}
    for folder in sorted(os.listdir(FOLDER)):
        path = os.path.join(FOLDER, folder, 'scenario.toml')
        if not os.path.exists(path):
            continue
        try:
            with open(path, 'rb') as f:
                tables = tomllib.load(f)
        except tomllib.TOMLDecodeError as e:
            sys.exit(f'{os.path.relpath(path, ROOT)}: {e}')
        for name, boot in tables.items():
            where = f'{os.path.relpath(path, ROOT)}: [{name}]'
            unknown = (set(boot) - KEYS | {k for r in boot.get('refused', []) for k in set(r) - REFUSED_KEYS}
                       | {k for h in boot.get('over_share', [])
                          for k in set(h) ^ (OVER_SHARE_KEYS | (OR_REFUSED_KEYS if h.get('or_refused') else set()))}
                       | {k for e in boot.get('ends', []) for k in set(e) - ENDS_KEYS | {'thread'} - set(e)})
            if unknown or 'about' not in boot or boot.get('pager', 'pagerd') not in PAGERS:
                sys.exit(f'{where}: unknown keys {sorted(unknown)}, no about, or no such pager')
            if name in boots:
                sys.exit(f'{where}: a second boot of this name')
            boots[name] = dict(boot, folder=folder)
    return boots


def qemu_options(boot):
    """QEMU's options for a boot, besides the board and the kernel.
    Semihosting lets a panic end QEMU at once in the boots built with the
    semihosting halt; the others never call it."""
    options = ['-semihosting', *boot.get('qemu', [])]
    if 'memory' in boot:
        options += ['-m', str(boot['memory'])]
    return options


def find(boots, name):
    """The boot called `name`, or `boot-<name>`."""
    for candidate in (name, f'boot-{name}'):
        if candidate in boots:
            return candidate
    sys.exit(f'no scenario {name}; tools/scenarios.py list names them')


def pick(boots, names):
    """The boots that names pick, in the scenarios' order: a boot's name,
    the name without its `boot-` prefix, or a folder of tests/target/ for
    all the boots it builds. Exits naming the first that picks none."""
    picked = set()
    for name in names:
        found = {b for b in boots if name in (b, boots[b]['folder']) or b == f'boot-{name}'}
        if not found:
            sys.exit(f'no scenario {name}; tools/scenarios.py list names them')
        picked |= found
    return {b: boots[b] for b in boots if b in picked}


# The board every boot runs on: QEMU's versatilepb with the console on
# standard input and output, and nothing else attached.
BOARD = ['qemu-system-arm', '-M', 'versatilepb', '-nodefaults', '-display', 'none',
         '-serial', 'stdio', '-audiodev', 'none,id=n0', '-global', 'pl041.audiodev=n0']
# The tasks share one UART without locking, so where a timer tick lands
# decides how their lines interleave. -icount ties the guest's clock to the
# instructions it runs, one per nanosecond: every run of an image is the
# same run, however loaded the host is, a failure replays exactly, and the
# bench counts instructions on the guest's own timers.
COUNTED_CLOCK = ['-icount', 'shift=0,sleep=off']


def qemu_command(elf, boot, counted=True, extra=()):
    """QEMU's command line for boot ELF `elf` of scenario table `boot`: on
    the counted clock unless `counted` is false, `extra` options last (QEMU
    takes the last -m it is given)."""
    return BOARD + (COUNTED_CLOCK if counted else []) + ['-kernel', elf, *qemu_options(boot), *extra]


def read_available(proc):
    data = b''
    while select.select([proc.stdout], [], [], 0)[0]:
        chunk = os.read(proc.stdout.fileno(), 65536)
        if not chunk:
            break
        data += chunk
    return data


def start(cmd, **kwargs):
    try:
        return subprocess.Popen(cmd, **kwargs)
    except OSError as e:
        sys.exit(f'{cmd[0]}: {e.strerror}; tools/install-deps installs what is missing')


def run(elf, boot, done, markers=CRASH_MARKERS, allowed=None, time_limit=90.0, grace=0.0):
    """Boots `elf` (scenario table `boot`) on the counted clock and reads its
    console until done(console) holds, and `grace` seconds more for late
    trouble; or at once when a marker shows more often than `allowed`
    (marker: count, by default 0) lets it; or until QEMU ends or the time
    limit passes. done and the markers see the console with each newline's
    "\n\r" as "\n". Returns (raw bytes, why it ended), why being 'complete'
    for a run that done decided."""
    allowed = allowed or {}
    proc = start(qemu_command(elf, boot), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                 stderr=subprocess.STDOUT)
    raw = b''
    begun = time.monotonic()
    decided_at = None
    why = 'time limit'
    try:
        while True:
            now = time.monotonic()
            if now - begun > time_limit:
                break
            if decided_at is not None and now - decided_at >= grace:
                why = 'complete'
                break
            ready, _, _ = select.select([proc.stdout], [], [], 0.1)
            if ready:
                chunk = os.read(proc.stdout.fileno(), 65536)
                if not chunk:
                    why = f'QEMU exited with {proc.wait()}'
                    break
                raw += chunk
            text = raw.decode('latin-1').replace('\n\r', '\n')
            marker = next((m for m in markers if text.count(m) > allowed.get(m, 0)), None)
            if marker:
                time.sleep(0.2)   # the rest of that line
                raw += read_available(proc)
                why = f'failure marker "{marker.strip()}"'
                break
            if decided_at is None and done(text):
                decided_at = time.monotonic()
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.wait()
    return raw, why


def console(elf, boot, gdb=False, extra=()):
    """Boots `elf` with its console on this terminal, on the host's clock,
    until QEMU ends (Ctrl-A X). With gdb, QEMU waits halted for
    gdb-multiarch, which gets the kernel's symbols and those of every image
    pack-boot packed, at their link addresses."""
    cmd = qemu_command(elf, boot, counted=False, extra=extra)
    if not os.path.exists(elf):
        sys.exit(f'{elf}: no such boot ELF')
    if not gdb:
        try:
            os.execvp(cmd[0], cmd)
        except OSError as e:
            sys.exit(f'{cmd[0]}: {e.strerror}; tools/install-deps installs what is missing')
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        port = s.getsockname()[1]
    listing = os.path.join(os.path.dirname(elf), 'boot-gen',
                           os.path.basename(elf)[:-len('.elf')] + '-images.txt')
    with open(listing) as f:
        images = f.read().split()
    with tempfile.NamedTemporaryFile('w', suffix='.gdb', delete=False) as script:
        script.write(f'set architecture armv5te\nfile {elf}\n')
        script.write(''.join(f'add-symbol-file {img} -o 0\n' for img in images))
        script.write(f'target remote 127.0.0.1:{port}\n')
    # Ctrl-C is gdb's: it interrupts the guest, not QEMU or this runner. The
    # console still goes to this terminal; gdb owns the keyboard.
    ignore = lambda: signal.signal(signal.SIGINT, signal.SIG_IGN)  # noqa: E731
    qemu = start(cmd + ['-S', '-gdb', f'tcp:127.0.0.1:{port}'], stdin=subprocess.DEVNULL,
                 preexec_fn=ignore)
    ignore()
    try:
        start(['gdb-multiarch', '-q', '-x', script.name],
              preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL)).wait()
    finally:
        qemu.kill()
        qemu.wait()
        os.unlink(script.name)


def main():
    args = sys.argv[1:]
    boots = load()
    if args == ['list']:
        width = max(map(len, boots))
        for name, boot in boots.items():
            print(f'{name:<{width}}  {boot["about"]}')
    elif len(args) >= 2 and args[0] == 'select':
        for name, boot in pick(boots, args[1:]).items():
            print(name, boot.get('checked_by', 'tools/boot-test'))
    elif len(args) == 2 and args[0] == 'name':
        print(find(boots, args[1]))
    elif args[:1] == ['console'] and len(args) >= 3:
        gdb = '--gdb' in args
        rest = [a for a in args[1:] if a != '--gdb']
        extra = []
        if rest[0] == '--mem' and len(rest) > 1 and rest[1].isdigit():
            extra = ['-m', rest[1]]
            rest = rest[2:]
        if len(rest) != 2:
            sys.exit(__doc__.split('\n\n')[1])
        name = find(boots, rest[1])
        console(os.path.join(rest[0], f'{name}.elf'), boots[name], gdb, extra)
    else:
        sys.exit(__doc__.split('\n\n')[1])


if __name__ == '__main__':
    main()
