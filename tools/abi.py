#!/usr/bin/env python3
"""The ABI of include/q7/abi as the tools read it: the headers go through
the board compiler's preprocessor, as the linker scripts and the assembly
take them, and the expressions that come out are evaluated here. The tools
hold no address of their own.

    tools/abi.py NAME...    prints each constant's value, one line each (0x...)

    import abi
    abi.value('PAGER_WINDOW')       the value of one constant
    abi.task_regions()              the rows of TASK_REGIONS, in order: (kind, start,
                                    pages, access, backing), backing 'IMAGE' or 'SWAP'
    abi.image_limit()               where a task's image must end, and what lies
                                    there: (start, kind) of the first region
                                    above TASK_IMAGE_BASE, the heap's included

What cannot be read ends the tool with one line (abi.Error is a SystemExit).
"""
import ast
import functools
import glob
import operator
import os
import subprocess
import sys

INCLUDE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'include'))
HEADERS = sorted(os.path.relpath(h, INCLUDE) for h in glob.glob(os.path.join(INCLUDE, 'q7/abi/*.h')))
CPP = ['arm-none-eabi-gcc', '-E', '-P', '-x', 'assembler-with-cpp', '-I', INCLUDE, '-']


class Error(SystemExit):
    def __init__(self, message):
        super().__init__(f'abi: {message}')


def preprocess(body):
    """The lines `body` expands to after the ABI headers, those that begin
    with `q7abi ` alone, without it."""
    source = ''.join(f'#include <{h}>\n' for h in HEADERS) + body
    try:
        r = subprocess.run(CPP, input=source, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           text=True)
    except FileNotFoundError:
        raise Error(f'{CPP[0]} not found (tools/install-deps)') from None
    if r.returncode:
        raise Error(f'preprocessing the ABI headers failed:\n{r.stderr.strip()}')
    return [line[len('q7abi '):] for line in r.stdout.split('\n') if line.startswith('q7abi ')]


OPERATORS = {ast.Add: operator.add, ast.Sub: operator.sub, ast.Mult: operator.mul,
             ast.Div: operator.floordiv, ast.Mod: operator.mod, ast.LShift: operator.lshift,
             ast.RShift: operator.rshift, ast.BitOr: operator.or_, ast.BitAnd: operator.and_,
             ast.BitXor: operator.xor, ast.USub: operator.neg, ast.UAdd: operator.pos,
             ast.Invert: operator.invert}


def evaluate(expression):
    """An integer expression as the preprocessor leaves it, as a 32-bit word."""
    def walk(node):
        if isinstance(node, ast.Constant) and isinstance(node.value, int):
            return node.value
        if isinstance(node, ast.BinOp) and type(node.op) in OPERATORS:
            return OPERATORS[type(node.op)](walk(node.left), walk(node.right))
        if isinstance(node, ast.UnaryOp) and type(node.op) in OPERATORS:
            return OPERATORS[type(node.op)](walk(node.operand))
        raise Error(f'not a constant: {expression!r}')
    try:
        tree = ast.parse(expression.strip(), mode='eval')
    except SyntaxError:
        raise Error(f'not a constant: {expression!r}') from None
    return walk(tree.body) & 0xffffffff


def values(*names):
    """{name: value} of ABI constants, in one pass of the preprocessor."""
    lines = preprocess(''.join(f'q7abi {name} = {name}\n' for name in names))
    out = {}
    for name, line in zip(names, lines):
        # A name that is no macro comes back as itself.
        expression = line.partition('=')[2]
        if expression.strip() == name:
            raise Error(f'{name} is not defined in include/q7/abi')
        out[name] = evaluate(expression)
    return out


@functools.lru_cache(maxsize=None)
def value(name):
    return values(name)[name]


@functools.lru_cache(maxsize=None)
def task_regions():
    """The regions the pager records for every task it starts, in that
    order: (kind, start, pages, access, backing), pages 0 for an
    image-backed region's own length, access of REGION_READ, REGION_WRITE
    and REGION_EXEC, backing 'IMAGE' or 'SWAP' (BACKED_BY_*)."""
    lines = preprocess('#define Q7ABI_REGION(kind, start, pages, access, backing) '
                       'kind, start, pages, access, backing;\n'
                       'q7abi TASK_REGIONS(Q7ABI_REGION)\n')
    if 'TASK_REGIONS' in lines[0]:
        raise Error('TASK_REGIONS is not defined in include/q7/abi')
    backings = {value('BACKED_BY_IMAGE'): 'IMAGE', value('BACKED_BY_SWAP'): 'SWAP'}
    regions = []
    for row in filter(str.strip, lines[0].split(';')):
        kind, start, pages, access, backing = row.split(',')
        regions.append((kind.strip(), evaluate(start), evaluate(pages), evaluate(access),
                        backings[evaluate(backing)]))
    return regions


def image_limit():
    """Where a task's image must end and what starts there: (start, kind) of
    the first region above TASK_IMAGE_BASE, a start-up region or the heap
    (which the pager records only when the task first asks for it), or
    (2**32, None)."""
    base = value('TASK_IMAGE_BASE')
    above = [(start, kind) for kind, start, _, _, _ in task_regions() if start > base]
    above.append((value('TASK_HEAP_BASE'), 'HEAP'))
    return min(above, default=(1 << 32, None))


def main(argv):
    if not argv:
        sys.exit(__doc__.strip().split('\n\n')[1])
    for v in values(*argv).values():
        print(f'0x{v:x}')


if __name__ == '__main__':
    main(sys.argv[1:])
