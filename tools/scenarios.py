#!/usr/bin/env python3
"""The board scenarios: each folder tests/target/<scenario>/ builds its task
images and boot ELFs and says in scenario.toml what a good boot of each
shows. tools/boot-test checks the boots against these files; ./run boots
any of them.

    tools/scenarios.py list            one line per boot: name and what it shows
    tools/scenarios.py qemu NAME       the boot ELF's file name, then the QEMU
                                       options the boot needs, one a line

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
  syncs    test tasks that sync with the pager (default 2); the run waits
           for the pager's sync lines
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
           and `pages` (and gives back at least the pages it touched). It
           never prints `never`. With waits = {thread, line}: the task
           prints `line` and its announce line only after the pager stopped
           that thread
  bad_first  the refused tasks are threads 1, 2, ...: another task is
           served after each is stopped, and every sync comes after the
           last refusal
  all_back the pager has as many free pages after the last stop as after
           any stop before
  shares   n: each task refused partway through the range it announced,
           but the first, touched at least n per cent of the pages the
           first touched before its refusal
"""
import os
import sys
import tomllib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDER = os.path.join(ROOT, 'tests', 'target')

KEYS = {'about', 'pager', 'memory', 'syncs', 'wait', 'judges', 'never', 'count', 'order',
        'exactly', 'follows', 'refused', 'bad_first', 'all_back', 'shares', 'qemu', 'checked_by'}
REFUSED_KEYS = {'task', 'thread', 'name', 'line', 'kind', 'no_vma', 'address', 'announce', 'never', 'waits'}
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
        with open(path, 'rb') as f:
            tables = tomllib.load(f)
        for name, boot in tables.items():
            where = f'{os.path.relpath(path, ROOT)}: [{name}]'
            unknown = set(boot) - KEYS | {k for r in boot.get('refused', []) for k in set(r) - REFUSED_KEYS}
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


def main():
    args = sys.argv[1:]
    boots = load()
    if args == ['list']:
        width = max(map(len, boots))
        for name, boot in boots.items():
            print(f'{name:<{width}}  {boot["about"]}')
    elif len(args) == 2 and args[0] == 'qemu':
        name = find(boots, args[1])
        print(f'{name}.elf')
        print('\n'.join(qemu_options(boots[name])))
    else:
        sys.exit(__doc__.split('\n\n')[1])


if __name__ == '__main__':
    main()
