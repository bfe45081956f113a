#!/usr/bin/env python3
"""The scenario API's checks at configure time, on the board build of api/
(one configure per case), and the one-line errors of tools/pack-boot."""
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
TOOLCHAIN = os.path.join(ROOT, 'cmake', 'arm-none-eabi.cmake')
sys.path.insert(0, os.path.join(ROOT, 'tools'))
import abi  # noqa: E402


def write_elf(path, paddr, memsz):
    """An ELF32 little-endian file of one loadable segment: `memsz` bytes
    of zero-initialised data at physical `paddr`."""
    header = b'\x7fELF\x01\x01\x01' + bytes(9) + struct.pack('<HHIIIIIHHHHHH', 2, 40, 1, 0, 52, 0, 0,
                                                           52, 32, 1, 0, 0, 0)
    with open(path, 'wb') as f:
        f.write(header + struct.pack('<8I', 1, 84, 0, paddr, 0, memsz, 7, 0x8000))


def configure(case, build):
    r = subprocess.run(['cmake', '-S', os.path.join(HERE, 'api'), '-B', build,
                        f'--toolchain={TOOLCHAIN}', f'-DCASE={case}'],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    # CMake wraps a message's lines; the checks read it as one.
    return r.returncode, ' '.join(r.stdout.split())


class ScenarioApi(unittest.TestCase):
    def test_images_placed_in_the_boots_order(self):
        with tempfile.TemporaryDirectory() as build:
            rc, out = configure('good', build)
            self.assertEqual(rc, 0, out)
            with open(os.path.join(build, 'pager.base.ld')) as f:
                self.assertEqual(f.read(), 'physical_base = 0x208000;\n')
            rules = ''
            for folder, _, files in os.walk(os.path.join(build, 'CMakeFiles')):
                if 'build.make' in files:
                    with open(os.path.join(folder, 'build.make')) as f:
                        rules += f.read()
            placed = sorted(set(re.findall(r'Placing (\w+) after (\w+)', rules)))
            self.assertEqual(placed, [('a', 'pager'), ('b', 'a'), ('c', 'b'), ('s', 'c')])
            # The boot checker's default syncs: the images of a test task's library.
            for boot, syncs in (('boot-1', 0), ('boot-3', 1)):
                with open(os.path.join(build, 'boot-gen', f'{boot}-syncs.txt')) as f:
                    self.assertEqual(f.read(), f'{syncs}\n', boot)

    def test_mistakes_fail_the_configure_with_one_message(self):
        cases = [
            ('too_many', r'q7_boot\(boot-6\): 6 images, but a pager takes 1 to 5 '
                         r'\(its boot-descriptor buffer, tasks/pagerd/include/kdata.h\)'),
            ('two_places', r'q7_boot\(boot-2\): b follows a in memory \(placed by boot-1\), '
                           r'so it cannot follow pager here'),
            ('later_disagrees', r'q7_boot\(boot-2\): c follows a in memory \(placed by boot-1\), '
                                r'so it cannot follow b here'),
            ('unplaced', r'image b is in no q7_boot, so nothing places it in memory'),
            ('not_an_image', r'q7_boot\(boot-1\): plain is not an image of q7_task or q7_image'),
        ]
        for case, message in cases:
            with self.subTest(case), tempfile.TemporaryDirectory() as build:
                rc, out = configure(case, build)
                self.assertNotEqual(rc, 0, out)
                self.assertRegex(out, message)
                self.assertEqual(out.count('CMake Error'), 1, out)


class ToolErrors(unittest.TestCase):
    def test_pack_boot_says_what_is_wrong_in_one_line(self):
        with tempfile.TemporaryDirectory() as tmp:
            short = os.path.join(tmp, 'short.elf')
            with open(short, 'wb') as f:
                f.write(b'\x7fELF\x01\x01\x01' + bytes(30))
            cases = [
                (os.path.join(tmp, 'missing.elf'), 'No such file or directory'),
                (os.path.join(ROOT, 'tools', 'pack-boot'), 'not a 32-bit little-endian ELF'),
                (short, 'its program headers lie past its end'),
            ]
            for path, why in cases:
                with self.subTest(why):
                    r = subprocess.run([sys.executable, os.path.join(ROOT, 'tools', 'pack-boot'),
                                        os.path.join(tmp, 'out'), path],
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                    self.assertNotEqual(r.returncode, 0)
                    self.assertEqual(r.stdout, '')
                    self.assertEqual(r.stderr, f'pack-boot: {path}: {why}\n')


    def test_pack_boot_refuses_a_task_image_reaching_into_the_next_region(self):
        base, (limit, region) = abi.value('TASK_IMAGE_BASE'), abi.image_limit()
        with tempfile.TemporaryDirectory() as tmp:
            pager, task = os.path.join(tmp, 'pager.elf'), os.path.join(tmp, 'task.elf')
            write_elf(pager, 0x208000, 0x1000)
            # One page more than the room up to the next region.
            write_elf(task, 0x210000, limit - base + 0x1000)
            r = subprocess.run([sys.executable, os.path.join(ROOT, 'tools', 'pack-boot'),
                                os.path.join(tmp, 'out'), pager, task],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            self.assertNotEqual(r.returncode, 0)
            self.assertEqual(r.stderr, f'pack-boot: {task}: the image ends at 0x{limit + 0x1000:x}, '
                                       f'past the {region} region at 0x{limit:x} '
                                       f'(include/q7/abi/layout.h)\n')


if __name__ == '__main__':
    unittest.main()
