#!/usr/bin/env python3
"""A long random session in the real window on a well-formed sample set.

Random clicks, drags and keys reach every part of the editor: typing and the
editing keys, Add Box and Delete Box, the box and message arrows, all three
panels (each opened in turn after every batch, and picked at random too),
typing into the search field and opening its results. Every few batches the
edit is committed with a click on "Not Saved"; random clicks on the label
commit too. Then a known text is typed at the start of the next message and
committed, a quiet stretch follows (navigation, panels and searches, but
nothing that could commit), and the editor quits. The files it saved must
hold the same number of records, every message must still be a header and
a text ended by 0xBF with zero padding behind it, on a multiple of 4 (but the
table's last record, which the padding never moves), and the known text must
be there, at the start of a message's text.

  soak.py --inkwright PATH --xclose PATH --gen-sample PATH [--scenario soak]

INKWRIGHT_SOAK_EVENTS sets the number of events (default 1500),
INKWRIGHT_SOAK_SEED the seed. A failure prints the seed; the work folder it
keeps holds the sample set, the event batches sent (events.txt) and the
editor's output.
"""

import os
import shutil
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import random_session as rs  # noqa: E402
import run_e2e as e2e  # noqa: E402

DEFAULT_EVENTS = 1500
DEFAULT_SEED = 0x50AC
SAMPLE_ENTRIES = 120
BATCHES_PER_COMMIT = 2
QUIET_SHARE = 0.15          # of the events, after the known text
PANEL_BUTTONS = [e2e.BOX_BUTTON, e2e.TEXT_BUTTON, e2e.SEARCH_BUTTON]
# More Left presses than a box of the sample holds bytes: the cursor ends
# at the box's start, where nothing (a sound code, say) can refuse the text.
CURSOR_HOME_PRESSES = 300
# The known text's message and at least two more: far fewer than the random
# commits of the session change.
MIN_CHANGED_MESSAGES = 3


def soak(args, folder):
    seed = rs.env_int("INKWRIGHT_SOAK_SEED", DEFAULT_SEED)
    count = rs.env_int("INKWRIGHT_SOAK_EVENTS", DEFAULT_EVENTS)
    print("soak: seed %d, %d events" % (seed, count), flush=True)
    try:
        soak_session(args, folder, seed, count)
    except e2e.Failure as failure:
        raise e2e.Failure("%s\n     seed %d; again with INKWRIGHT_SOAK_SEED=%d INKWRIGHT_SOAK_EVENTS=%d"
                          % (failure, seed, seed, count))


def soak_session(args, folder, seed, count):
    rng = rs.new_rng(seed)
    work = os.path.dirname(folder)
    subprocess.run([args.gen_sample, "--entries", str(SAMPLE_ENTRIES), "--seed", str(seed),
                    "--out", folder, "--quiet"], check=True)
    shutil.copytree(folder, os.path.join(work, "input"))
    before = e2e.read_files(folder)
    intact = rs.intact_records(before)
    e2e.check(len(intact) == before.records() and all(intact.values()),
              "the sample set is not intact to begin with")
    marker = "Qz%dSoakMark" % seed
    e2e.check(marker.encode() not in before.data, "the sample already holds " + marker)

    quiet_count = int(count * QUIET_SHARE)
    commits = [0]
    with open(os.path.join(work, "events.txt"), "w") as log, e2e.Session(args, folder) as s:
        events = rs.Events(rng, s.window)

        def between(batch):
            # Every panel in turn, and now and then a commit that is waited for.
            s.click(PANEL_BUTTONS[batch % len(PANEL_BUTTONS)])
            events.count += 1
            if batch % BATCHES_PER_COMMIT == BATCHES_PER_COMMIT - 1:
                rs.settle(s)
                if e2e.label_state(s.shot()) == "not saved":
                    s.commit()
                    commits[0] += 1
        rs.drive(s, events, count - quiet_count, log, between=between)

        # The known text, at the start of the next message's first box.
        rs.settle(s)
        s.go(e2e.NEXT_MESSAGE, e2e.ID_AREA)
        s.xdotool("key", "--delay", "2", *["Left"] * CURSOR_HOME_PRESSES)
        s.type_edit(marker)
        s.commit()
        log.write("known text %s typed and committed after %d events\n" % (marker, events.count))

        quiet = rs.Events(rng, s.window, quiet=True)
        rs.drive(s, quiet, quiet_count, log)
        rs.settle(s)
        e2e.check(e2e.label_state(s.shot()) == "saved", "the quiet stretch left an edit behind")
        rs.quit_and_check(s, rng.choice(["escape", "button", "close"]))

    rs.folder_holds(folder, ["mm_table", "mm_message_data_static"])
    after = e2e.read_files(folder)
    rs.check_table_bytes(before, after)
    rs.check_intact_messages(before, after, intact, aligned=True)
    found = [r for r, o in enumerate(rs.offsets(after.table))
             if after.data[o + rs.HEADER:o + rs.HEADER + len(marker)] == marker.encode()]
    e2e.check(len(found) == 1 and after.data.count(marker.encode()) == 1,
              "the committed text %s is at the start of records %s and %d times in the data"
              % (marker, found, after.data.count(marker.encode())))
    # A session whose events never reached the editor (no keyboard focus,
    # say) would pass every check above on the files it left unchanged.
    changed = changed_messages(before, after)
    e2e.check(len(changed) >= MIN_CHANGED_MESSAGES, "only records %s changed in %d events"
              % (changed, events.count + quiet.count))
    print("soak: %d events, %d waited-for commits, %d of %d messages changed, data %d -> %d bytes, "
          "%s in record %d" % (events.count + quiet.count, commits[0], len(changed), after.records(),
                               len(before.data), len(after.data), marker, found[0]), flush=True)


def changed_messages(before, after):
    """Records whose message (header and text up to its 0xBF) differs."""
    def message(files, r, o):
        stop = rs.offsets(files.table)[r + 1] if r + 1 < files.records() else len(files.data)
        return bytes(files.data[o:rs.message_end(files.data, o + rs.HEADER, stop) + 1])
    return [r for (r, o), (_, p) in zip(enumerate(rs.offsets(before.table)), enumerate(rs.offsets(after.table)))
            if message(before, r, o) != message(after, r, p)]


SCENARIOS = {"soak": soak}

if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(e2e.main(SCENARIOS, __doc__.splitlines()[0]))
