#!/usr/bin/env python3
"""The layout checks that chaos.py and soak.py apply to saved files: each
fault they exist to catch must make them fail, and what the editor may
legitimately change must not."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import random_session as rs  # noqa: E402
import run_e2e as e2e  # noqa: E402

MESSAGES = [
    (0x0100, b"Alpha one\x10" b"Beta\x1e\x00\xbf two\x12" b"Gamma\xBF"),   # a sound id holds 0xBF
    (0x0101, b"Second\xBF"),
    (0x0102, b"Third\x11line\xBF"),
    (0xFFFF, b"End\xBF"),
]


def sample():
    return e2e.build(MESSAGES)


def text_end(f, record):
    start = f.offset(record)
    stop = f.offset(record + 1) if record + 1 < f.records() else len(f.data)
    return rs.message_end(f.data, start + rs.HEADER, stop)


def insert(f, at, content, first_record):
    """Bytes put into the data at `at`, the records from `first_record` on
    moved with them, as an edit would."""
    g = f.copy()
    g.data[at:at] = content
    g.shift_from(first_record, len(content))
    return g


def replace(f, at, byte):
    g = f.copy()
    g.data[at] = byte
    return g


def table_byte(f, at, value):
    g = f.copy()
    g.table[at] = value
    return g


def swap_offsets(f, a, b):
    g = f.copy()
    g.table[a * 8 + 5:a * 8 + 8], g.table[b * 8 + 5:b * 8 + 8] = f.table[b * 8 + 5:b * 8 + 8], f.table[a * 8 + 5:a * 8 + 8]
    return g


def check(before, after):
    rs.check_table_bytes(before, after)
    rs.check_intact_messages(before, after, rs.intact_records(before), aligned=True)


class LayoutChecks(unittest.TestCase):
    def test_what_the_editor_may_change_passes(self):
        f = sample()
        cases = {
            "unchanged": f,
            # Four characters typed into record 1's text: the later messages
            # move by four and stay on multiples of 4.
            "text grows by 4": insert(f, f.offset(1) + rs.HEADER, b"abcd", 2),
            # Three zeros more before record 2: padding may grow.
            "padding grows": insert(f, f.offset(2), bytes(4), 2),
            "box style's high half": table_byte(f, 8 + 2, 0x50),
            "header bytes 0 to 2": replace(f, f.offset(1) + 2, 0x07),
            # The last record is never padded.
            "last record off 4": insert(f, f.offset(3), bytes(1), 3),
        }
        for name, after in cases.items():
            with self.subTest(name):
                check(f, after)

    def test_each_fault_fails(self):
        f = sample()
        cases = {
            "a message loses its 0xBF": replace(f, text_end(f, 1), ord("x")),
            "bytes after the 0xBF": replace(f, text_end(f, 1) + 1, ord("x")),
            "a message off a multiple of 4": insert(f, f.offset(2), bytes(1), 2),
            "header byte 5 changed": replace(f, f.offset(2) + 5, 0x42),
            "a record's id changed": table_byte(f, 8, 0x77),
            "box style's low half": table_byte(f, 8 + 2, 0x05),
            "address byte 4": table_byte(f, 8 + 4, 0x08),
            "the table grew": e2e.Files(f.table + bytes(8), f.data),
            "a record points past the data": table_byte(f, 16 + 5, 0x7F),
            "records out of order": swap_offsets(f, 1, 2),
        }
        for name, after in cases.items():
            with self.subTest(name), self.assertRaises(e2e.Failure):
                check(f, after)

    def test_intact_records_of_broken_inputs(self):
        f = sample()
        past = f.copy()
        past.table[8 + 5:8 + 8] = bytes([0x10, 0, 0])            # record 1 far past the data
        no_end = replace(f, text_end(f, 1), ord("x"))
        cases = {
            "well-formed": (f, {0: True, 1: True, 2: True, 3: True}),
            # Its old message is left behind in record 0's stretch.
            "a record past the data": (past, {0: False, 2: True, 3: True}),
            "records out of data order": (swap_offsets(f, 1, 2), {}),
            "a message without its 0xBF": (no_end, {0: True}),
            # A stored 0xFF is text like any other byte.
            "a text holding 0xFF": (replace(f, f.offset(1) + rs.HEADER + 2, 0xFF),
                                    {0: True, 1: True, 2: True, 3: True}),
            "truncated data": (e2e.Files(f.table, f.data[:f.offset(2) + 5]), {0: True, 1: True}),
            "no data": (e2e.Files(f.table, b""), {}),
        }
        for name, (files, want) in cases.items():
            with self.subTest(name):
                self.assertEqual(rs.intact_records(files), want)

    def test_sanitizer_reports_are_found(self):
        with tempfile.TemporaryDirectory() as d:
            log = os.path.join(d, "log")
            for text, found in (("", False), ("plain output\n", False),
                                ("==1==ERROR: AddressSanitizer: heap-buffer-overflow\n", True),
                                ("x.cpp:3:5: runtime error: signed integer overflow\n", True)):
                with open(log, "w") as f:
                    f.write(text)
                self.assertEqual(bool(rs.sanitizer_report(log)), found, text)


if __name__ == "__main__":
    unittest.main()
