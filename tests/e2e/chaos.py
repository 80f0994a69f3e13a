#!/usr/bin/env python3
"""Random input on corrupted message files, in the real window.

Each scenario takes a small generated sample set, breaks it one way
(truncated, random bytes, offsets out of range, a message without its 0xBF,
an odd table size, a table too short to hold a record, an empty or a missing
file), starts the editor on it under Xvfb, sends a few hundred random clicks,
drags and keys, commits, quits, and then checks:

- the editor neither crashed nor hung: it ends by itself with 0 when asked
  to quit, with no sanitizer report in its output;
- when it fell back to the default message (a missing file, a table of less
  than one record), the files on disk are exactly what they were;
- otherwise the saved files keep the layout as far as the input had it (see
  random_session.py: the table's size and fixed bytes, and every message that
  was intact stays intact and ends up on a multiple of 4).

  chaos.py --inkwright PATH --xclose PATH --gen-sample PATH --scenario NAME
  chaos.py --list

The scenario every_breakage runs all the others, INKWRIGHT_CHAOS_JOBS (4)
at a time; `make test` runs that one.

INKWRIGHT_CHAOS_EVENTS sets the number of events per scenario (default 200),
INKWRIGHT_CHAOS_SEED the seed (default: one fixed seed per scenario). A
failure prints the seed; the work folder it keeps holds the input files, the
event batches sent (events.txt) and the editor's output.
"""

import concurrent.futures
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import random_session as rs  # noqa: E402
import run_e2e as e2e  # noqa: E402

DEFAULT_EVENTS = 200
SAMPLE_ENTRIES = 40

#-----------------------------------------------------------------------------
# Ways to break a sample set
#-----------------------------------------------------------------------------
# Each takes the sample's Files and a random source and returns the table and
# the data to write (None: that file is left out) and whether the editor is
# expected to fall back to the default message.

def set_offset(table, record, offset):
    table[record * 8 + 5:record * 8 + 8] = bytes([offset >> 16, (offset >> 8) & 0xFF, offset & 0xFF])


def far_past(rng, data):
    # Well past the data and well below 2^24, so that neither the growth of
    # the data in the session nor the modulo-2^24 shifts bring it back.
    return rng.randint(len(data) + 0x1000, 0xF00000)


def truncated_data(f, rng):
    cut = rng.randint(len(f.data) * 3 // 10, len(f.data) * 9 // 10)
    return f.table, f.data[:cut], False


def truncated_table(f, rng):
    return f.table[:8 * rng.randint(5, f.records() - 1) + rng.randint(1, 7)], f.data, False


def random_data(f, rng):
    return f.table, bytearray(rng.getrandbits(8) for _ in f.data), False


def random_table(f, rng):
    return bytearray(rng.getrandbits(8) for _ in f.table), f.data, False


def random_both(f, rng):
    table = bytearray(rng.getrandbits(8) for _ in range(rng.randint(8, 400)))
    data = bytearray(rng.getrandbits(8) for _ in range(rng.randint(0, 4000)))
    return table, data, False


def offsets_out_of_range(f, rng):
    table = bytearray(f.table)
    chosen = rng.sample(range(1, f.records()), 4)
    for r in chosen[:3]:
        set_offset(table, r, far_past(rng, f.data))
    set_offset(table, chosen[3], len(f.data) + 0x1000)
    return table, f.data, False


def offsets_at_the_top(f, rng):
    # Offsets at the top of the 24-bit range: the first commit that moves
    # them wraps them round to the data's start, behind the messages that
    # precede them. Nothing beyond the table's fixed bytes is promised then.
    table = bytearray(f.table)
    for r in rng.sample(range(1, f.records()), 3) + [f.records() - 1]:
        set_offset(table, r, 0xFFFFFF - rng.randint(0, 0x20))
    return table, f.data, False


def no_end_of_message(f, rng):
    # The 0xBF of one message goes; the records behind it follow the bytes.
    r = rng.randint(0, f.records() - 1)
    start = f.offset(r)
    stop = f.offset(r + 1) if r + 1 < f.records() else len(f.data)
    end = rs.message_end(f.data, start + rs.HEADER, stop)
    data = bytearray(f.data)
    del data[end]
    g = e2e.Files(f.table, data)
    g.shift_from(r + 1, -1)
    return g.table, g.data, False


def odd_table_size(f, rng):
    return f.table + bytes(rng.getrandbits(8) for _ in range(3)), f.data, False


def short_table(f, rng):
    return f.table[:rng.randint(1, 7)], f.data, True


def empty_table(f, rng):
    return bytearray(), f.data, True


def empty_data(f, rng):
    return f.table, bytearray(), False


def missing_table(f, rng):
    return None, f.data, True


def missing_data(f, rng):
    return f.table, None, True


BREAKAGES = [truncated_data, truncated_table, random_data, random_table, random_both,
             offsets_out_of_range, offsets_at_the_top, no_end_of_message, odd_table_size,
             short_table, empty_table, empty_data, missing_table, missing_data]
# Where nothing is promised about the messages, only about the table's fixed
# bytes (and no crash, no hang). Offsets at the top of the range wrap round
# to the data's start at the first shift. A message without its 0xBF runs on
# into the next one, so Delete Box there can take the start of later
# messages with it; their records then move down past the data's start and
# wrap round to its top, and a later shift brings them back into the data at
# small offsets, where the next alignment pass pads inside the first
# messages. Both follow from the offsets being 24-bit and never checked.
NOTHING_PROMISED = {offsets_at_the_top, no_end_of_message}

#-----------------------------------------------------------------------------
# One scenario
#-----------------------------------------------------------------------------

QUIT_WAYS = ["escape", "button", "close"]


def write_input(folder, table, data):
    for name, content in (("mm_table", table), ("mm_message_data_static", data)):
        if content is not None:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(content)


def run_breakage(breakage, args, folder):
    seed = rs.env_int("INKWRIGHT_CHAOS_SEED", zlib.crc32(breakage.__name__.encode()) & 0xFFFF)
    events = rs.env_int("INKWRIGHT_CHAOS_EVENTS", DEFAULT_EVENTS)
    print("chaos %s: seed %d, %d events" % (breakage.__name__, seed, events), flush=True)
    try:
        chaos_session(breakage, args, folder, seed, events)
    except e2e.Failure as failure:
        raise e2e.Failure("%s\n     seed %d; again with INKWRIGHT_CHAOS_SEED=%d "
                          "INKWRIGHT_CHAOS_EVENTS=%d ... --scenario %s"
                          % (failure, seed, seed, events, breakage.__name__))


def chaos_session(breakage, args, folder, seed, count):
    rng = rs.new_rng(seed)
    work = os.path.dirname(folder)
    subprocess.run([args.gen_sample, "--entries", str(SAMPLE_ENTRIES), "--seed", str(seed),
                    "--out", folder, "--quiet"], check=True)
    sample = e2e.read_files(folder)
    os.remove(os.path.join(folder, "mm_table"))
    os.remove(os.path.join(folder, "mm_message_data_static"))
    table, data, falls_back = breakage(sample, rng)
    write_input(folder, table, data)
    kept = os.path.join(work, "input")
    shutil.copytree(folder, kept)
    names = sorted(os.listdir(folder))
    before = None if falls_back else e2e.read_files(folder)
    intact = {} if falls_back or breakage in NOTHING_PROMISED else rs.intact_records(before)

    with open(os.path.join(work, "events.txt"), "w") as log, e2e.Session(args, folder) as s:
        events = rs.Events(rng, s.window)
        rs.drive(s, events, count, log)
        rs.commit_something(s)
        rs.quit_and_check(s, rng.choice(QUIT_WAYS))

    if falls_back:
        # Nothing of this run belongs on disk: what was there stays as it was.
        rs.folder_holds(folder, names)
        for name in names:
            with open(os.path.join(folder, name), "rb") as f, open(os.path.join(kept, name), "rb") as g:
                e2e.check(f.read() == g.read(), "%s changed although the editor ran on the "
                          "default message" % name)
        return
    rs.folder_holds(folder, ["mm_table", "mm_message_data_static"])
    after = e2e.read_files(folder)
    rs.check_table_bytes(before, after)
    rs.check_intact_messages(before, after, intact, aligned=True)
    print("chaos %s: %d events, %d of %d records intact in the input and kept so"
          % (breakage.__name__, events.count, len(intact), len(before.table) // 8), flush=True)


def make_scenario(breakage):
    return lambda args, folder: run_breakage(breakage, args, folder)


def every_breakage(args, folder):
    """All of them, a few at a time (INKWRIGHT_CHAOS_JOBS, default 4): a
    session mostly waits on its own display, so several share the cores
    well. Each keeps its work folder when it fails."""
    def one(breakage):
        work = tempfile.mkdtemp(prefix="inkwright-chaos-%s-" % breakage.__name__)
        sub = os.path.join(work, "folder")
        os.mkdir(sub)
        started = time.monotonic()
        try:
            run_breakage(breakage, args, sub)
        except Exception as e:  # noqa: BLE001 - every failure is reported
            detail = "" if isinstance(e, e2e.Failure) else "\n" + traceback.format_exc()
            tail = ""
            log = os.path.join(work, "inkwright.log")
            if os.path.exists(log):
                with open(log, errors="replace") as f:
                    tail = "\n       ".join(f.read().splitlines()[-20:])
            return "FAIL %s: %s%s\n     evidence kept in %s%s" % (
                breakage.__name__, e, detail, work,
                "\n     Inkwright's output:\n       " + tail if tail else "")
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
        return "ok   %s (%.1f s)" % (breakage.__name__, time.monotonic() - started)

    jobs = rs.env_int("INKWRIGHT_CHAOS_JOBS", 4)
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(one, BREAKAGES))
    print("\n".join(results), flush=True)
    failed = [r for r in results if r.startswith("FAIL")]
    e2e.check(not failed, "%d of %d breakages failed" % (len(failed), len(results)))


SCENARIOS = {b.__name__: make_scenario(b) for b in BREAKAGES}
SCENARIOS["every_breakage"] = every_breakage

if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(e2e.main(SCENARIOS, __doc__.splitlines()[0]))
