#!/usr/bin/env python3
"""Checks the freestanding command and the start it runs on: how the command
is linked, read from its ELF file, and the stack guard and the read-only
relocated data at work in start_probe, a program on the same start.

    start_test.py --command build/release/domaincheck \\
        --probe build/release/start/start_probe [--launcher qemu-aarch64]

The ELF checks read the file itself, so they serve for a binary of any
architecture; the probe runs under the launcher when one is given.
"""

import argparse
import signal
import struct
import subprocess
import sys
import unittest

ARGS = None

X86_64, AARCH64 = 62, 183
RELATIVE = {X86_64: 8, AARCH64: 1027}
# The fault __builtin_trap raises, which is how the start ends a process.
TRAP = {X86_64: signal.SIGILL, AARCH64: signal.SIGTRAP}

ET_DYN = 3
PT_LOAD, PT_DYNAMIC, PT_INTERP, PT_TLS = 1, 2, 3, 7
PT_GNU_STACK, PT_GNU_RELRO = 0x6474E551, 0x6474E552
PF_X, PF_W = 1, 2
DT_NEEDED, DT_RELA, DT_RELASZ, DT_INIT, DT_FINI, DT_REL = 1, 7, 8, 12, 13, 17
DT_TEXTREL, DT_JMPREL, DT_INIT_ARRAY, DT_FINI_ARRAY, DT_PREINIT_ARRAY = 22, 23, 25, 26, 32
DT_RELR, DT_FLAGS_1, DF_1_PIE = 36, 0x6FFFFFFB, 0x08000000
SHT_SYMTAB, SHF_EXECINSTR = 2, 4

# What the start provides in the C library's place.
C_FUNCTIONS = ("memcpy", "memmove", "memset", "memcmp", "bcmp", "memchr", "strlen")


class Elf:
    """The parts of a little-endian 64-bit ELF file the checks need."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        assert self.data[:6] == b"\x7fELF\x02\x01", "not a little-endian 64-bit ELF file"
        (self.type, self.machine, _, _, phoff, shoff, _, _, phentsize, phnum, shentsize,
         shnum, shstrndx) = struct.unpack_from("<HHIQQQIHHHHHH", self.data, 16)
        self.segments = [self._segment(phoff + i * phentsize) for i in range(phnum)]
        self.sections = [struct.unpack_from("<IIQQQQIIQQ", self.data, shoff + i * shentsize)
                         for i in range(shnum)]
        self.dynamic = self._dynamic()

    def _segment(self, at):
        kind, flags, offset, vaddr, _, filesz, memsz, _ = struct.unpack_from(
            "<IIQQQQQQ", self.data, at)
        return {"type": kind, "flags": flags, "offset": offset, "vaddr": vaddr,
                "filesz": filesz, "memsz": memsz}

    def segments_of(self, kind):
        return [s for s in self.segments if s["type"] == kind]

    def _dynamic(self):
        entries = []
        for segment in self.segments_of(PT_DYNAMIC):
            for at in range(segment["offset"], segment["offset"] + segment["filesz"], 16):
                tag, value = struct.unpack_from("<qQ", self.data, at)
                if tag == 0:
                    break
                entries.append((tag, value))
        return entries

    def dynamic_value(self, tag, default=0):
        return next((value for t, value in self.dynamic if t == tag), default)

    def file_offset(self, address):
        for s in self.segments_of(PT_LOAD):
            if s["vaddr"] <= address < s["vaddr"] + s["filesz"]:
                return address - s["vaddr"] + s["offset"]
        raise ValueError(f"address {address:#x} is not in the file")

    def relocations(self):
        """(offset, type) of each entry of the DT_RELA table."""
        start = self.file_offset(self.dynamic_value(DT_RELA)) if self.dynamic_value(DT_RELA) else 0
        count = self.dynamic_value(DT_RELASZ) // 24
        return [(offset, info & 0xFFFFFFFF) for offset, info, _ in
                struct.iter_unpack("<QQq", self.data[start:start + 24 * count])]

    def relocated_words(self):
        """(offset, addend) of each entry of the DT_RELA table, in table order."""
        start = self.file_offset(self.dynamic_value(DT_RELA)) if self.dynamic_value(DT_RELA) else 0
        count = self.dynamic_value(DT_RELASZ) // 24
        return [(offset, addend) for offset, _, addend in
                struct.iter_unpack("<QQq", self.data[start:start + 24 * count])]

    def holder(self, address):
        """(name, start) of the object or function that holds `address`."""
        for name, (start, size) in self.symbols().items():
            if start <= address < start + size:
                return name, start
        raise ValueError(f"no symbol holds {address:#x}")

    def symbols(self):
        """Name -> (address, size) of the functions and objects in the symbol table."""
        found = {}
        for kind, link, offset, size in ((s[1], s[6], s[4], s[5]) for s in self.sections):
            if kind != SHT_SYMTAB:
                continue
            names = self.sections[link][4]
            for at in range(offset, offset + size, 24):
                name, _, _, _, value, length = struct.unpack_from("<IBBHQQ", self.data, at)
                end = self.data.index(b"\0", names + name)
                found[self.data[names + name:end].decode()] = (value, length)
        return found

    def branches(self):
        """(address, target) of every direct call or jump in executable sections.

        On x86-64 every byte that could open a call or jump rel32 counts, so
        a stray hit inside another instruction is possible but its target
        is near-random."""
        for _, _, flags, address, offset, size, *_ in self.sections:
            if not flags & SHF_EXECINSTR:
                continue
            code = self.data[offset:offset + size]
            if self.machine == X86_64:
                for i in range(len(code) - 4):
                    if code[i] in (0xE8, 0xE9):
                        (displacement,) = struct.unpack_from("<i", code, i + 1)
                        yield address + i, address + i + 5 + displacement
            else:
                for i in range(0, len(code) - 3, 4):
                    (word,) = struct.unpack_from("<I", code, i)
                    if word >> 26 in (0b100101, 0b000101):  # BL, B
                        displacement = (word & 0x3FFFFFF) - ((word & 0x2000000) << 1)
                        yield address + i, address + i + 4 * displacement


class CommandBinary(unittest.TestCase):
    """The command is a static position-independent program with its hardening."""

    @classmethod
    def setUpClass(cls):
        cls.elf = Elf(ARGS.command)

    def test_static_position_independent_without_interpreter(self):
        self.assertEqual(self.elf.type, ET_DYN)
        self.assertTrue(self.elf.dynamic_value(DT_FLAGS_1) & DF_1_PIE)
        self.assertEqual(self.elf.segments_of(PT_INTERP), [])
        self.assertEqual([v for t, v in self.elf.dynamic if t == DT_NEEDED], [])

    def test_no_segment_both_writable_and_executable(self):
        for s in self.elf.segments_of(PT_LOAD):
            self.assertNotEqual(s["flags"] & (PF_W | PF_X), PF_W | PF_X, s)

    def test_stack_not_executable(self):
        stacks = self.elf.segments_of(PT_GNU_STACK)
        self.assertEqual(len(stacks), 1)  # without one, the kernel makes it executable
        self.assertFalse(stacks[0]["flags"] & PF_X)

    def test_only_what_the_start_handles(self):
        # The start applies R_*_RELATIVE relocations and nothing else; it sets
        # up no thread-local storage and runs no constructors.
        self.assertEqual(self.elf.segments_of(PT_TLS), [])
        for tag in (DT_REL, DT_RELR, DT_JMPREL, DT_TEXTREL, DT_INIT, DT_FINI, DT_INIT_ARRAY,
                    DT_FINI_ARRAY, DT_PREINIT_ARRAY):
            self.assertNotIn(tag, [t for t, _ in self.elf.dynamic], f"dynamic tag {tag}")
        kinds = {kind for _, kind in self.elf.relocations()}
        self.assertLessEqual(kinds, {RELATIVE[self.elf.machine]})

    def test_relocated_words_become_read_only(self):
        relro = self.elf.segments_of(PT_GNU_RELRO)
        self.assertEqual(len(relro), 1)
        low, high = relro[0]["vaddr"], relro[0]["vaddr"] + relro[0]["memsz"]
        relocations = self.elf.relocations()
        self.assertGreater(len(relocations), 0)  # the table's pointers, at least
        # Unoptimised code keeps the unwinder's pointer to the C++ personality
        # routine in writable data; only an unwinder, which we lack, reads it.
        personality = self.elf.symbols().get("DW.ref.__gxx_personality_v0", (None,))[0]
        outside = [hex(offset) for offset, _ in relocations
                   if not low <= offset < high and offset != personality]
        self.assertEqual(outside, [])

    def test_stack_guard_becomes_read_only(self):
        relro = self.elf.segments_of(PT_GNU_RELRO)[0]
        homes = [(name, address) for name, (address, _) in self.elf.symbols().items()
                 if name == "__stack_chk_guard" or "thread_block" in name]
        self.assertEqual(len(homes), 1, homes)
        name, address = homes[0]
        self.assertTrue(relro["vaddr"] <= address < relro["vaddr"] + relro["memsz"], name)

    def test_functions_are_stack_protected(self):
        symbols = self.elf.symbols()
        self.assertIn("__stack_chk_fail", symbols, "the binary has no symbol table?")
        target = symbols["__stack_chk_fail"][0]
        calls = sum(1 for _, to in self.elf.branches() if to == target)
        self.assertGreater(calls, 0)

    def test_links_only_what_it_calls(self):
        # Each function in a section of its own, so the link drops those
        # nothing calls: list_revision shares a file with judge, which is.
        symbols = self.elf.symbols()
        self.assertIn("main", symbols, "the binary has no symbol table?")
        self.assertNotIn("_ZN13public_suffix13list_revisionEv", symbols)

    def test_c_functions_do_not_call_themselves(self):
        symbols = self.elf.symbols()
        branches = list(self.elf.branches())
        for name in C_FUNCTIONS:
            if name not in symbols:
                continue  # nothing called it, so the linker left it out
            start, size = symbols[name]
            recursive = [hex(at) for at, to in branches if start <= at < start + size and to == start]
            self.assertEqual(recursive, [], name)


def run_command(*args):
    launcher = [ARGS.launcher] if ARGS.launcher else []
    return subprocess.run([*launcher, ARGS.command, *args], capture_output=True, timeout=60)


class CommandRelocations(unittest.TestCase):
    """The first and last words the start relocates are ones the command reads.

    A start that skipped the first or the last entry of the table would leave
    that word an offset from address 0. Which words they are follows the
    layout of the link, so it is read from the ELF file, and each is then
    used end to end: a start that left it unrelocated would fault or judge
    wrongly. A word the test knows no use for fails the test, to be given one."""

    @classmethod
    def setUpClass(cls):
        cls.elf = Elf(ARGS.command)
        cls.words = cls.elf.relocated_words()

    def expect_verdicts(self, cases, why):
        for name, word in cases:
            run = run_command(name)
            self.assertEqual((run.stdout, run.stderr), (word.encode() + b"\n", b""), f"{why}: {name!r}")

    def exercise(self, offset):
        try:
            name, start = self.elf.holder(offset)
        except ValueError:
            # No object holds it: an entry of the global offset table (as on
            # aarch64), which holds the address of an object that code loads.
            target = dict(self.words)[offset]
            name, start = self.elf.holder(target)
            self.assertEqual(target, start, f"the table entry at {offset:#x} points into {name}")
            if name == "__stack_chk_guard" or "thread_block" in name:
                # Every function with a stack guard reads it through this word.
                self.expect_verdicts([("www.example.com", "subdomain"), ("com", "invalid")],
                                     f"the address of {name}")
                return
            offset, field = target, None  # the object itself, used as a whole
        else:
            field = offset - start
        if "kWhiteSpace" in name:
            # A string view: the size, then the pointer. The text it points
            # at is trimmed from either end of a name.
            self.assertEqual(field % 16, 8, name)
            (size,) = struct.unpack_from("<Q", self.elf.data, self.elf.file_offset(offset - 8))
            target = dict(self.words)[offset]
            space = self.elf.data[self.elf.file_offset(target):self.elf.file_offset(target) + size]
            text = space.decode()
            self.assertTrue(text.isspace(), repr(space))
            self.expect_verdicts([(text + "www.ck", "valid"), ("co.uk" + text, "invalid")],
                                 f"white space {space!r} of {name}")
        elif "builtin6kRules" in name:
            # The compiled-in table: its long labels, nodes and hash buckets,
            # all read in a lookup of a rule with a long label; its revision,
            # read only by list_revision, and its rules' texts, read only by
            # look_up_full, neither of which the command links.
            fields = {None: "address", 0: "revision", 8: "labels", 16: "nodes", 24: "buckets",
                      32: "named rules", 40: "rule text"}
            self.assertIn(field, fields, f"a pointer at {field} in {name}")
            if fields[field] == "revision":
                self.assertNotIn("_ZN13public_suffix13list_revisionEv", self.elf.symbols())
                self.skipTest("the table's revision, which nothing in the command reads")
            if fields[field] in ("named rules", "rule text"):
                self.assertFalse(any("look_up_full" in symbol for symbol in self.elf.symbols()))
                self.skipTest(f"the table's {fields[field]}, which nothing in the command reads")
            self.expect_verdicts([("www.example.co.uk", "subdomain"), ("example.xn--mgbaam7a8h", "valid"),
                                  ("xn--mgbaam7a8h", "invalid"), ("www.ck", "valid"),
                                  ("a.b.example.blogspot.com", "subdomain")],
                                 f"the table's {fields[field]}")
        elif name == "DW.ref.__gxx_personality_v0":
            # Unoptimised code's pointer to the C++ personality routine
            # (see test_relocated_words_become_read_only): only an unwinder
            # reads it, and the command has none.
            self.skipTest("the unwinder's pointer to the personality routine, which nothing reads")
        else:
            self.fail(f"relocated word at {offset:#x} in {name}+{field}: no test uses it yet")

    def test_first_relocated_word_is_used(self):
        self.assertGreater(len(self.words), 0)
        self.exercise(self.words[0][0])

    def test_last_relocated_word_is_used(self):
        self.exercise(self.words[-1][0])


class StartAtWork(unittest.TestCase):
    """A program on the same start shows the guard and RELRO in effect."""

    @classmethod
    def setUpClass(cls):
        cls.machine = Elf(ARGS.probe).machine

    def probe(self, *args):
        launcher = [ARGS.launcher] if ARGS.launcher else []
        return subprocess.run([*launcher, ARGS.probe, *args], capture_output=True, timeout=60)

    def test_guard_is_random_with_a_zero_first_byte(self):
        guards = []
        for _ in range(8):
            run = self.probe("guard")
            self.assertEqual(run.returncode, 0)
            guards.append(int(run.stdout, 16))
        for guard in guards:
            self.assertEqual(guard & 0xFF, 0)
        # Every byte but the first comes from the kernel's random bytes: over
        # eight runs each takes more than one value (a byte the same in all
        # eight by chance: once in 2**56 runs of this test).
        for byte in range(1, 8):
            values = {(guard >> (8 * byte)) & 0xFF for guard in guards}
            self.assertGreater(len(values), 1, f"byte {byte} of the guard is always {values}")

    def test_overrun_frame_ends_the_process(self):
        self.assertEqual(self.probe("smash", "8").returncode, 0)
        # Without the guard the overrun would return to 0x7878... and fault there.
        self.assertEqual(self.probe("smash", "64").returncode, -TRAP[self.machine])

    def test_failed_assertion_is_reported(self):
        run = self.probe("assert")
        # An emulator may add its own line about the signal.
        self.assertEqual(run.stderr.splitlines(keepends=True)[0],
                         b"start_probe.cpp:42: main: Assertion `guard != 0' failed.\n")
        self.assertEqual(run.returncode, -TRAP[self.machine])

    def test_relocated_pointer_works_and_is_read_only(self):
        run = self.probe("relocated")
        self.assertEqual((run.stdout, run.returncode), (b"relocated\n", 0))
        self.assertEqual(self.probe("relro").returncode, -signal.SIGSEGV)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--command", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--launcher", default="")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
