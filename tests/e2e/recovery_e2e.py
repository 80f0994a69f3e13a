#!/usr/bin/env python3
"""End-to-end scenarios of crash recovery in the real window.

The editor is killed with SIGKILL after committed work, and started again on
the same folder: the first frame shows the recovery notice where the
save-state label stands (checked on the pixels), and the quit that follows
writes files byte-identical to those a clean quit at the moment of the kill
wrote in a reference run of the same input. The same with the recovery
file's last record cut short, and with the message files changed between the
crash and the restart (the recovery file is set aside and nothing applied).
Two windows on one folder: the second is read-only and writes nothing; an
import while a window is open is refused. The two files replaced by another
program under a running window: the first close writes nothing and says so
in red, the second keeps the other program's pair aside and saves.

The Xvfb session, the waits, the screenshots and the file checks are
run_e2e.py's; this file adds the scenarios.

Usage: recovery_e2e.py --inkwright PATH --xclose PATH --scenario NAME | --list
Environment: INKWRIGHT_E2E_EVERY_CUT=1 cuts the last record at every length
(by default at its first and last bytes and a spread between).
"""

import os
import shutil
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_e2e as e2e  # noqa: E402
from run_e2e import Failure, Session, check  # noqa: E402

RECOVERY_FILE = ".mm_recovery"
HEADER_SIZE = 40            # the recovery file's header
MESSAGE_FILES = ["mm_message_data_static", "mm_table"]

#-----------------------------------------------------------------------------
# The notice in the label's place
#-----------------------------------------------------------------------------


def notice(shot):
    """'recovered' (green), 'look' (cyan: recovered in part, set aside,
    off) or None, from the pixels of the save-state label's place."""
    green = cyan = other = 0
    for _, _, (r, g, b) in shot.pixels(e2e.LABEL_AREA):
        if g > 150 and r < 100 and b < 100:
            green += 1
        elif g > 150 and b > 150 and r < 100:
            cyan += 1
        elif (r > 150 and g > 150 and b < 80) or (r > 150 and g < 80 and b > 150):
            other += 1      # yellow "Saved" or magenta "Not Saved"
    if other:
        return None
    if green > 20 and cyan == 0:
        return "recovered"
    if cyan > 20 and green == 0:
        return "look"
    return None


def shows(kind):
    return lambda shot: notice(shot) == kind

#-----------------------------------------------------------------------------
# Folders and files
#-----------------------------------------------------------------------------


def sibling(folder, name):
    path = os.path.join(os.path.dirname(folder), name)
    os.mkdir(path)
    return path


def listing(folder):
    return sorted(os.listdir(folder))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def copy_files(src, dst):
    for name in MESSAGE_FILES:
        shutil.copyfile(os.path.join(src, name), os.path.join(dst, name))


def record_starts(journal):
    """Where each record of a recovery file starts (its size fields)."""
    starts, at = [], HEADER_SIZE
    while at + 4 <= len(journal):
        starts.append(at)
        at += 4 + int.from_bytes(journal[at:at + 4], "big") + 4
    check(at == len(journal), "the recovery file's records do not fill it")
    return starts


def kill(s):
    """SIGKILL: nothing of the editor runs after it."""
    s.app.send_signal(signal.SIGKILL)
    s.app.wait()
    check(s.app.returncode == -signal.SIGKILL, "the editor ended with %s" % s.app.returncode)


def reference(args, folder, files, steps, name="reference"):
    """The same input in a folder of its own, ended by a clean quit: the
    files it writes are those a clean quit at the kill would have written."""
    ref = sibling(folder, name)
    e2e.write_files(ref, files)
    with Session(args, ref, ready=e2e.alpha_drawn) as s:
        steps(s)
        s.quit("escape")
    check(listing(ref) == MESSAGE_FILES, "a clean quit left %s" % listing(ref))
    return e2e.read_files(ref)


def killed_run(args, folder, files, steps):
    """The input, then SIGKILL; returns the recovery file it left."""
    e2e.write_files(folder, files)
    with Session(args, folder, ready=e2e.alpha_drawn) as s:
        steps(s)
        kill(s)
    e2e.expect_files(folder, files)      # the files change only at a quit
    check(RECOVERY_FILE in listing(folder), "no recovery file after the kill: %s" % listing(folder))
    return read(os.path.join(folder, RECOVERY_FILE))


def restart_and_quit(args, folder, kind):
    """Starts the editor on the folder, waits for the notice in its first
    frame, and quits."""
    with Session(args, folder, first_frame=shows(kind)) as s:
        s.quit("escape")

#-----------------------------------------------------------------------------
# Scenarios
#-----------------------------------------------------------------------------

SCENARIOS = {}


def scenario(fn):
    SCENARIOS[fn.__name__] = fn
    return fn


# Typing and a commit, Delete Box, a commit on the next message.
def commits_and_delete_box(s):
    s.type_edit("Kx")
    s.commit()
    before = s.area(e2e.BOX_AREA)
    s.click(e2e.DELETE_BOX)
    s.wait_change(e2e.BOX_AREA, before, "the former box 1 after Delete Box")
    s.go(e2e.NEXT_MESSAGE, e2e.ID_AREA, e2e.BOX_AREA)
    s.type_edit("N")
    s.commit()


# Killed after committed work: the restart shows "Work recovered" in green,
# and its quit writes what a clean quit would have written; the recovery file
# is gone afterwards. Undo in the recovered run takes back what was done in
# it, and reaches no further back than the recovered state.
@scenario
def killed_after_commits_comes_back(args, folder):
    files = e2e.build(e2e.FIXTURE)
    want = reference(args, folder, files, commits_and_delete_box)
    check(want.data != files.data, "the reference run changed nothing")
    killed_run(args, folder, files, commits_and_delete_box)
    with Session(args, folder, first_frame=shows("recovered")) as s:
        s.type_edit("Q")
        s.commit()
        s.key("ctrl+z")             # the commit: the typed Q is uncommitted again
        s.wait_label("not saved")
        s.key("ctrl+z")             # the typing
        s.wait_label("saved")
        s.key("ctrl+z", "ctrl+z")   # nothing before the recovered state
        s.quit("escape")
    e2e.expect_files(folder, want)
    check(listing(folder) == MESSAGE_FILES, "left after the quit: %s" % listing(folder))


def two_commits(s):
    s.type_edit("A")
    s.commit()
    s.go(e2e.NEXT_MESSAGE, e2e.ID_AREA, e2e.BOX_AREA)
    s.type_edit("B")
    s.commit()


def first_commit(s):
    s.type_edit("A")
    s.commit()


def cut_lengths(start, end):
    """Lengths of the file that keep 1 to all but one byte of its last record."""
    if os.environ.get("INKWRIGHT_E2E_EVERY_CUT") == "1":
        return list(range(start + 1, end))
    size = end - start
    picks = {1, 4, 12, 16, size // 2, size - 4, size - 1}
    return sorted(start + p for p in picks if 0 < p < size)


# The recovery file's last record cut short, as a crash or a power cut while
# it was written leaves it: the restart applies the record before it, says
# so in cyan, keeps the cut file aside, and its quit writes what a clean
# quit after the first commit wrote.
@scenario
def last_record_cut_short(args, folder):
    files = e2e.build(e2e.FIXTURE)
    want = reference(args, folder, files, first_commit)
    journal = killed_run(args, folder, files, two_commits)
    starts = record_starts(journal)
    check(len(starts) == 2, "expected two records, found %d" % len(starts))
    for cut in cut_lengths(starts[-1], len(journal)):
        run = sibling(folder, "cut-%d" % cut)
        e2e.write_files(run, files)
        write(os.path.join(run, RECOVERY_FILE), journal[:cut])
        try:
            restart_and_quit(args, run, "look")
            e2e.expect_files(run, want)
            aside = [n for n in listing(run) if n.startswith(RECOVERY_FILE + ".damaged-")]
            check(len(aside) == 1 and read(os.path.join(run, aside[0])) == journal[:cut],
                  "the cut file is not kept aside as it was: %s" % listing(run))
            check(listing(run) == sorted(MESSAGE_FILES + aside), "left after the quit: %s" % listing(run))
        except Failure as e:
            raise Failure("cut at %d of %d: %s" % (cut, len(journal), e))
        shutil.rmtree(run)


# The message files changed between the crash and the restart: the recovery
# file belongs to other files, so it is set aside under a name that says so
# and nothing of it is applied; the quit writes the files as they are.
@scenario
def files_changed_after_crash_are_left_alone(args, folder):
    files = e2e.build(e2e.FIXTURE)
    journal = killed_run(args, folder, files, commits_and_delete_box)
    changed = files.copy()
    at = changed.data.index(b"Second")
    changed.data[at:at + 6] = b"SECOND"
    e2e.write_files(folder, changed)
    restart_and_quit(args, folder, "look")
    e2e.expect_files(folder, changed)
    stale = [n for n in listing(folder) if n.startswith(RECOVERY_FILE + ".stale-")]
    check(len(stale) == 1, "no stale recovery file set aside: %s" % listing(folder))
    check(read(os.path.join(folder, stale[0])) == journal, "the stale file lost bytes")
    check(listing(folder) == sorted(MESSAGE_FILES + stale), "left after the quit: %s" % listing(folder))


# A run on the default content (an empty folder) writes no recovery file,
# commits or not, and leaves the folder empty.
@scenario
def default_content_writes_no_recovery_file(args, folder):
    with Session(args, folder) as s:
        s.type_edit("Z")
        s.commit()
        check(listing(folder) == MESSAGE_FILES, "while running: %s" % listing(folder))
        s.quit("close")
    check(listing(folder) == [], "left behind: %s" % listing(folder))


# Two windows on one folder: the second shows "Open in another window:
# read-only" in cyan from its first frame on, and its commit and quit write
# nothing; the first window's quit saves its own work as usual.
@scenario
def two_windows_one_folder(args, folder):
    files = e2e.build(e2e.FIXTURE)
    e2e.write_files(folder, files)
    with Session(args, folder, ready=e2e.alpha_drawn) as first:
        first.type_edit("Hi")
        first.commit()
        with Session(args, folder, first_frame=shows("look")) as second:
            second.type_edit("Zz")
            second.click(e2e.SAVE_LABEL)    # the commit: the notice comes back, not "Saved"
            second.wait_for(lambda: shows("look")(second.shot()), "the read-only notice after a commit")
            second.quit("escape")
        e2e.expect_files(folder, files)
        check(listing(folder) == [RECOVERY_FILE] + MESSAGE_FILES, "beside the files: %s" % listing(folder))
        first.quit("escape")
    e2e.expect_files(folder, e2e.commit_model(files, 0, e2e.HEADER_SIZE, 10, b"HiAlpha one\x10"))
    check(listing(folder) == MESSAGE_FILES, "left after the quits: %s" % listing(folder))


# The red line "Not saved: files changed on disk": too long for the label's
# row, it goes on below on the Delete Box row. Both rows from x 111 on hold
# nothing else, so red there is the line's.
NOTICE_ROWS = ((111, 290, 279, 308), (111, 310, 239, 328))


# Where the second row's red ends: the line's last word, which no other
# reason has.
SECOND_ROW_RIGHT_EDGE = (150, 160)


def red_pixels(shot, area):
    return [(x, y) for x, y, (r, g, b) in shot.pixels(area) if r > 150 and g < 80 and b < 80]


def red_rows(shot):
    """How many red pixels each of the notice's two rows holds."""
    return [len(red_pixels(shot, area)) for area in NOTICE_ROWS]


def kept_pairs(folder):
    """The (table, data) names of every pair kept as "*.disk-<time>"."""
    tables = sorted(n for n in listing(folder) if n.startswith("mm_table.disk-"))
    return [(t, "mm_message_data_static" + t[len("mm_table"):]) for t in tables]


# Another program replaces both files under a running window (a copy of
# another consistent set). The first close writes nothing: the window stays
# with the red "Not saved: files changed on disk" over both rows, and the
# files on disk are the replacement byte for byte. The second close keeps
# the replacement as mm_table.disk-<time> and mm_message_data_static.disk-<time>,
# names both on standard error, and saves the window's set with its edit.
@scenario
def files_replaced_under_the_editor(args, folder):
    files = e2e.build(e2e.FIXTURE)
    e2e.write_files(folder, files)
    other = e2e.build([(0x0200, b"Brindle market\x11opens at dawn\xBF"), (0xFFFF, b"Fin\xBF")])
    elsewhere = sibling(folder, "other-set")
    e2e.write_files(elsewhere, other)
    with Session(args, folder, ready=e2e.alpha_drawn) as s:
        s.type_edit("Hi")
        s.commit()
        copy_files(elsewhere, folder)
        s.close_window()

        def refused():
            if s.app.poll() is not None:
                raise Failure("Inkwright ended with %d over files changed on disk" % s.app.returncode)
            rows = red_rows(s.shot())
            return rows if all(n > 20 for n in rows) else None
        s.wait_for(refused, 'the red "Not saved: files changed on disk" on both rows')
        right = max(x for x, _ in red_pixels(s.shot(), NOTICE_ROWS[1]))
        check(SECOND_ROW_RIGHT_EDGE[0] <= right <= SECOND_ROW_RIGHT_EDGE[1],
              'the second row ends at x %d, not where "on disk" ends' % right)
        check(e2e.label_state(s.shot()) is None, "the save-state label is drawn over the red line")
        e2e.expect_files(folder, other)
        check(listing(folder) == [RECOVERY_FILE] + MESSAGE_FILES, "the first close wrote: %s" % listing(folder))

        s.close_window()
        rc = s.wait_exit()
        check(rc == 0, "the second close ended with %d" % rc)
    e2e.expect_files(folder, e2e.commit_model(files, 0, e2e.HEADER_SIZE, 10, b"HiAlpha one\x10"))
    pairs = kept_pairs(folder)
    check(len(pairs) == 1, "not one kept pair: %s" % listing(folder))
    table, data = pairs[0]
    check(read(os.path.join(folder, table)) == other.table, "%s is not the replaced table" % table)
    check(read(os.path.join(folder, data)) == other.data, "%s is not the replaced data" % data)
    check(listing(folder) == sorted(MESSAGE_FILES + [table, data]), "left after the quit: %s" % listing(folder))
    log = read(s.log_path)
    said = ("Inkwright: mm_table and mm_message_data_static changed on disk; they are kept as %s and %s"
            % (table, data)).encode()
    check(said in log, "standard error does not name the kept pair: %r" % log[-300:])


# An import while the editor has the folder open is refused, with inktool's
# error exit code, and changes nothing; the editor's quit then saves as usual.
@scenario
def import_while_open_is_refused(args, folder):
    inktool = os.path.join(os.path.dirname(os.path.abspath(args.inkwright)), "inktool", "inktool")
    if not os.access(inktool, os.X_OK):
        raise e2e.Skip("no inktool beside the editor: %s" % inktool)
    files = e2e.build(e2e.FIXTURE)
    e2e.write_files(folder, files)
    script = os.path.join(os.path.dirname(folder), "script.txt")
    with Session(args, folder, ready=e2e.alpha_drawn) as s:
        exported = subprocess.run([inktool, "export", "--dir", folder, "-o", script], capture_output=True)
        check(exported.returncode == 0, "export while the editor runs: %r" % exported.stderr)
        done = subprocess.run([inktool, "import", script, "--dir", folder], capture_output=True)
        check(done.returncode == 3, "import into an open folder ended with %d" % done.returncode)
        check(b"is open in Inkwright" in done.stderr, "no line saying why: %r" % done.stderr)
        e2e.expect_files(folder, files)
        s.type_edit("Hi")
        s.commit()
        s.quit("escape")
    e2e.expect_files(folder, e2e.commit_model(files, 0, e2e.HEADER_SIZE, 10, b"HiAlpha one\x10"))


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(e2e.main(SCENARIOS, __doc__.splitlines()[0]))
