#!/usr/bin/env python3
"""End-to-end scenarios of a save that fails at quit, in the real window.

The folder the editor works in becomes unwritable while it runs: a full disk
(a small tmpfs mounted on the folder and filled up) or a folder that takes
no new files (its immutable attribute as root, its permissions otherwise). A close must
then keep the window open with a red line where the save-state label
stands, leave the files on disk as they were, and save the committed change
on a later close once the folder takes files again. A second close with
nothing changed in between ends the program unsaved: exit code 1 and one
line on standard error. A change in between makes the next close a first one
again.

Mounting needs root; without it the full-disk scenarios are skipped (exit
code 77).

The Xvfb session, the waits, the screenshots and the file checks are
run_e2e.py's; this file adds only the scenarios.

Usage: save_fault_e2e.py --inkwright PATH --xclose PATH --scenario NAME | --list
"""

import errno
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_e2e as e2e  # noqa: E402
from run_e2e import Failure, Skip, check  # noqa: E402

#-----------------------------------------------------------------------------
# The red line
#-----------------------------------------------------------------------------

# Where the save-state label stands, up to the credit name on the same row.
NOTICE_AREA = e2e.from_place("main.SaveStateLabel", e2e.rect("main.CreditName")[0] - 1, 308, dy=-2) \
    if e2e.LAYOUT else None

# The line's last red column tells which reason was drawn: the text is
# "Not saved: " and the reason, in the proportional font from x 111.
REASON_RIGHT_EDGE = {
    "disk full": (228, 237),
    "read-only": (235, 244),
    "no permission": (266, 275),
}

STDERR_LINE = b"Inkwright: could not save mm_message_data_static and mm_table"


def red_pixels(shot):
    return [(x, y) for x, y, (r, g, b) in shot.pixels(NOTICE_AREA) if r > 150 and g < 80 and b < 80]


def wait_red_line(s, reason):
    """Waits for the red line after a close whose save failed; the program
    must still be running, and the line must be as long as its reason."""
    def shown():
        if s.app.poll() is not None:
            raise Failure("Inkwright ended with %d after a failed save" % s.app.returncode)
        red = red_pixels(s.shot())
        return red if len(red) > 40 else None
    red = s.wait_for(shown, "the red line")
    right = max(x for x, _ in red)
    low, high = REASON_RIGHT_EDGE[reason]
    check(low <= right <= high, 'the red line ends at x %d, not where "Not saved: %s" ends (%d-%d)'
          % (right, reason, low, high))
    check(e2e.label_state(s.shot()) is None, "the save-state label is drawn over the red line")


def request_close(s, how):
    if how == "escape":
        s.key("Escape")
    elif how == "button":
        s.click(e2e.QUIT_BUTTON)
    elif how == "close":
        s.close_window()
    else:
        raise ValueError(how)


def expect_exit(s, code):
    rc = s.wait_exit()
    check(rc == code, "Inkwright ended with %d, expected %d" % (rc, code))
    with open(s.log_path, "rb") as f:
        log = f.read()
    if code == 0:
        check(STDERR_LINE not in log, "a saved run reported a failed save")
    else:
        check(STDERR_LINE in log, "no line on standard error: %r" % log[-300:])

#-----------------------------------------------------------------------------
# Unwritable folders
#-----------------------------------------------------------------------------


def run(*words):
    return subprocess.run(list(words), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)


class FullDisk:
    """A small tmpfs on the folder, filled up by one file beside the
    message files. needs root."""

    reason = "disk full"
    SIZE = "256k"

    def __init__(self, folder):
        self.folder = folder
        self.filler = os.path.join(folder, "filler")
        if os.geteuid() != 0:
            raise Skip("mounting a tmpfs for a full disk needs root")
        r = run("mount", "-t", "tmpfs", "-o", "size=%s,mode=0755" % self.SIZE, "tmpfs", folder)
        if r.returncode != 0:
            raise Skip("cannot mount a tmpfs: " + r.stderr.strip())

    def break_it(self):
        block = b"F" * 4096
        with open(self.filler, "wb", buffering=0) as f:
            try:
                while True:
                    f.write(block)
            except OSError as e:
                if e.errno != errno.ENOSPC:
                    raise

    def mend(self):
        os.remove(self.filler)

    def names(self):
        return sorted(n for n in os.listdir(self.folder) if n != "filler")

    def release(self):
        if run("umount", self.folder).returncode != 0:
            run("umount", "-l", self.folder)


class ReadOnlyFolder:
    """A folder that takes no new files: as root the immutable attribute
    (root ignores permissions, and a read-only remount is refused while the
    editor holds its recovery file open for writing), otherwise the folder
    without write permission. Either way no file can be created, renamed or
    removed in it, and the line says "no permission"."""

    def __init__(self, folder):
        self.folder = folder
        self.immutable = os.geteuid() == 0
        self.reason = "no permission"
        if self.immutable:
            r = run("chattr", "-i", folder)
            if r.returncode != 0:
                raise Skip("the folder's file system has no immutable attribute: " + r.stderr.strip())

    def set_read_only(self, read_only):
        if self.immutable:
            r = run("chattr", ("+i" if read_only else "-i"), self.folder)
            if r.returncode != 0:
                raise Failure("cannot set the folder's immutable attribute: " + r.stderr.strip())
        else:
            os.chmod(self.folder, 0o555 if read_only else 0o755)

    def break_it(self):
        self.set_read_only(True)

    def mend(self):
        self.set_read_only(False)

    def names(self):
        return sorted(os.listdir(self.folder))

    def release(self):
        self.set_read_only(False)


def with_fault(kind, scenario):
    def run_it(args, folder):
        fault = kind(folder)
        try:
            scenario(args, folder, fault)
        finally:
            fault.release()
    run_it.__name__ = scenario.__name__
    return run_it

#-----------------------------------------------------------------------------
# Scenarios
#-----------------------------------------------------------------------------

SCENARIOS = {}


def scenario(kind, name):
    def register(fn):
        SCENARIOS[name] = with_fault(kind, fn)
        return fn
    return register


def commit_then_fail(s, folder, files, fault, how):
    """On the fixture: a committed "Hi" at the start of the first box, the
    folder broken, a close; then the red line, and the old files untouched."""
    s.type_edit("Hi")
    s.commit()
    fault.break_it()
    request_close(s, how)
    wait_red_line(s, fault.reason)
    # The recovery file keeps the commit while the files cannot take it.
    check(fault.names() == [".mm_recovery", "mm_message_data_static", "mm_table"],
          "files beside the message files: %s" % fault.names())
    e2e.expect_files(folder, files)


def committed(files):
    return e2e.commit_model(files, 0, e2e.HEADER_SIZE, 10, b"HiAlpha one\x10")


def retry_saves(args, folder, fault, first, second):
    files, s = e2e.fixture_session(args, folder)
    with s:
        commit_then_fail(s, folder, files, fault, first)
        fault.mend()
        request_close(s, second)
        expect_exit(s, 0)
    check(fault.names() == ["mm_message_data_static", "mm_table"], "left behind: %s" % fault.names())
    e2e.expect_files(folder, committed(files))


def double_close_gives_up(args, folder, fault, first, second):
    files, s = e2e.fixture_session(args, folder)
    with s:
        commit_then_fail(s, folder, files, fault, first)
        request_close(s, second)
        expect_exit(s, 1)
    # Given up unsaved: the commit waits in the recovery file for the next start.
    check(fault.names() == [".mm_recovery", "mm_message_data_static", "mm_table"],
          "left behind: %s" % fault.names())
    e2e.expect_files(folder, files)


# A close on a full disk keeps the window; the close after room was made
# saves the committed change.
@scenario(FullDisk, "full_disk_then_room")
def full_disk_then_room(args, folder, fault):
    retry_saves(args, folder, fault, "escape", "close")


@scenario(FullDisk, "full_disk_double_close")
def full_disk_double_close(args, folder, fault):
    double_close_gives_up(args, folder, fault, "button", "close")


@scenario(ReadOnlyFolder, "read_only_then_writable")
def read_only_then_writable(args, folder, fault):
    retry_saves(args, folder, fault, "close", "button")


# After the red line, a committed change brings the label back, so the next
# close is a first one: it fails again and keeps the window; the one after it
# ends the run unsaved.
@scenario(ReadOnlyFolder, "read_only_change_then_double_close")
def read_only_change_then_double_close(args, folder, fault):
    files, s = e2e.fixture_session(args, folder)
    with s:
        commit_then_fail(s, folder, files, fault, "escape")
        s.type_edit("!")
        s.commit()
        check(not red_pixels(s.shot()), "the red line stayed after a change")
        request_close(s, "escape")
        wait_red_line(s, fault.reason)
        request_close(s, "close")
        expect_exit(s, 1)
    e2e.expect_files(folder, files)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(e2e.main(SCENARIOS, __doc__.splitlines()[0]))
