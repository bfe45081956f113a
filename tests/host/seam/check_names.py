#!/usr/bin/env python3
"""Checks that no system library of the host build defines a global that a
host library of the test programs defines too.

A host test program links the system's libraries beside the host's C and C++
libraries. A global that both define resolves to the system's for the whole
program, so a system strcmp would silently stand in for the host's inside
GoogleTest and the twin. sim/seam/host_names.h renames each such name in
system code (printf becomes q7c_printf); this check fails on any it misses.

usage: check_names.py NM --host LIB... --system LIB...
"""
import subprocess
import sys

# Names every host C library defines: a reading without them has missed the
# C library, and would find the system clear of it for nothing.
EXPECTED_HOST_NAMES = ("printf", "memset", "strlen")


def defined_globals(nm, path, dynamic):
    """Maps each global defined in `path` to where (archive member) it is."""
    args = [nm, "-A", "-P", "--defined-only", "-D" if dynamic else "-g", path]
    out = subprocess.run(args, capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f"{path}: nm failed: {out.stderr.strip()}")
    names = {}
    for line in out.stdout.splitlines():
        where, _, rest = line.rpartition(": ")
        fields = rest.split()
        if len(fields) < 2 or fields[1] == "A":  # A: a symbol version's own node
            continue
        names.setdefault(fields[0].split("@")[0], where)
    return names


def main(argv):
    nm = argv[0]
    host = argv[argv.index("--host") + 1:argv.index("--system")]
    system = argv[argv.index("--system") + 1:]
    if not host or not system:
        sys.exit("check_names.py: no host or no system libraries named")

    host_names = {}
    for lib in host:
        if "/" not in lib:
            sys.exit(f"{lib}: the compiler does not know this host library")
        for name in defined_globals(nm, lib, lib.endswith(".so") or ".so." in lib):
            host_names.setdefault(name, lib)
    missing = [n for n in EXPECTED_HOST_NAMES if n not in host_names]
    if missing:
        sys.exit(f"the host libraries define no {', '.join(missing)}: "
                 "the host C library is not among them")

    clashes = 0
    checked = 0
    for lib in system:
        for name, where in sorted(defined_globals(nm, lib, False).items()):
            checked += 1
            if name in host_names:
                clashes += 1
                print(f"{where}: {name} is also defined by {host_names[name]}; "
                      f"rename it in sim/seam/host_names.h (#define {name} q7c_{name})")
    if clashes:
        print(f"{clashes} of {checked} system globals clash with the host's libraries")
        return 1
    print(f"{checked} system globals in {len(system)} libraries, "
          f"none among the host libraries' {len(host_names)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
