#!/usr/bin/env python3
"""End-to-end tests of Inkwright in a real X window.

Each run gets its own Xvfb display and its own temporary folder with message
files, starts the built Inkwright there, drives it with xdotool (typing, named
keys, clicks, a press-drag-release, the window's close button) and checks the
files it writes when it quits byte for byte, with screenshots where the screen
is what matters.

Nothing waits a guessed time: every step waits for the state it depends on,
seen on the screen (the save-state label's colour, the message id line, the
box area) or in the process table. A step that depends on the reload of an
earlier click waits until that reload shows, because two clicks handled in
the same pass would see the old box.

Usage:
  run_e2e.py --inkwright PATH --xclose PATH [--gen-sample PATH] [--layout-dump PATH] --scenario NAME
  run_e2e.py --list
  run_e2e.py ... --docs-screenshot OUT.png [--docs-scale N]   (the pictures in the README)

The window's places come from the built layout_dump (beside Inkwright
unless --layout-dump names it). Standard library only; needs Xvfb, xdotool
and ImageMagick's `import`.
"""

import argparse
import ctypes
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

#-----------------------------------------------------------------------------
# Places on the window (window pixels at scale 1)
#-----------------------------------------------------------------------------
# The window's rectangles live in the editor's layout tables only; the built
# layout_dump prints them ("NAME x y w h" lines), and they are read here once,
# at import. It is found beside the Inkwright given with --inkwright (the
# build folder), or named by --layout-dump or INKWRIGHT_LAYOUT_DUMP. Where
# there is none (listing the scenarios before anything is built, or the
# scripts that only check files), every place below is None and main()
# refuses to run a scenario.


def _layout_dump_path(argv):
    for i, arg in enumerate(argv[:-1]):
        if arg == "--layout-dump":
            return argv[i + 1]
    if os.environ.get("INKWRIGHT_LAYOUT_DUMP"):
        return os.environ["INKWRIGHT_LAYOUT_DUMP"]
    for i, arg in enumerate(argv[:-1]):
        if arg == "--inkwright":
            return os.path.join(os.path.dirname(os.path.abspath(argv[i + 1])), "layout_dump")
    return None


def read_layout(path):
    """{name: (x, y, w, h)} from layout_dump's lines."""
    out = subprocess.run([path], check=True, stdout=subprocess.PIPE, universal_newlines=True).stdout
    layout = {}
    for line in out.splitlines():
        name, *numbers = line.split()
        if len(numbers) != 4:
            raise ValueError("layout_dump: bad line %r" % line)
        layout[name] = tuple(int(n) for n in numbers)
    return layout


_LAYOUT_PATH = _layout_dump_path(sys.argv)
LAYOUT = read_layout(_LAYOUT_PATH) if _LAYOUT_PATH and os.access(_LAYOUT_PATH, os.X_OK) else None


def rect(name):
    return LAYOUT[name] if LAYOUT else None


def centre(name):
    """The middle of a hit region: a press there is the region's."""
    r = rect(name)
    return (r[0] + r[2] // 2, r[1] + r[3] // 2) if r else None


def region(name):
    """A rectangle as (x0, y0, x1, y1), both ends included, as presses count."""
    r = rect(name)
    return (r[0], r[1], r[0] + r[2], r[1] + r[3]) if r else None


def from_place(name, x1, y1, dx=0, dy=0):
    """An area read on the screen: from a drawn text's place (moved by dx,
    dy) to (x1, y1), both included."""
    r = rect(name)
    return (r[0] + dx, r[1] + dy, x1, y1) if r else None


QUIT_BUTTON = centre("main.QuitButton")
COLLAPSE_BUTTON = centre("main.CollapseButton")
SEARCH_BUTTON = centre("main.SearchButton")
TEXT_BUTTON = centre("main.TextButton")
BOX_BUTTON = centre("main.BoxButton")
SEARCH_FIELD = centre("search.Field")
PREVIOUS_MESSAGE = centre("main.PreviousMessageArrow")
NEXT_MESSAGE = centre("main.NextMessageArrow")
LOWER_BOX_ARROW = centre("main.LowerBoxArrow")
UPPER_BOX_ARROW = centre("main.UpperBoxArrow")
ADD_BOX = centre("main.AddBoxLabel")
DELETE_BOX = centre("main.DeleteBoxLabel")
SAVE_LABEL = centre("main.SaveStatePress")
GREEN_SWATCH = centre("text_options.Swatch2")

# Areas read on the screen (x0, y0, x1, y1), both ends included.
LABEL_AREA = from_place("main.SaveStateLabel", 200, 308, dy=-2)   # "Saved" / "Not Saved"
ID_AREA = from_place("main.MessageId", 250, 288)                   # "Message ID: %04X"
BOX_AREA = (40, 165, 370, 270)          # box text, icon and box arrows (within main.BoxArea)
PANEL_AREA = from_place("main.PanelBackground", 799, 339)          # the open side panel

# A one-line box without an icon: the text starts at x 81 on the line y 210.
TEXT_LINE_Y = 218
VIOLET = (0xD3, 0xAF, 0xFF)             # the selection's fill

WAIT_SECONDS = 20.0                     # generous: sanitizer builds, busy CI
POLL_SECONDS = 0.03

# The virtual screen. At this size the editor's own rule (the wide window
# within 90% of the screen) picks scale 1 as well; a session still asks for
# scale 1 through INKWRIGHT_SCALE, so a value set in the caller's environment
# cannot change what every scenario measures.
SCREEN = "1024x768x24"

#-----------------------------------------------------------------------------
# Message files: fixtures and the expected results of edits
#-----------------------------------------------------------------------------

HEADER = bytes([0x00, 0x00, 0xFE, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF])
HEADER_SIZE = len(HEADER)

# The first message has three boxes; the last record is the table's
# terminator but points at a real message, so the arrows can show it.
FIXTURE = [
    (0x0100, b"Alpha one\x10" b"Beta two\x12" b"Gamma three\xBF"),
    (0x0101, b"Second message\xBF"),
    (0x0102, b"Third\x11line two\xBF"),
    (0xFFFF, b"End\xBF"),
]


class Files:
    def __init__(self, table, data):
        self.table = bytearray(table)
        self.data = bytearray(data)

    def copy(self):
        return Files(self.table, self.data)

    def records(self):
        return len(self.table) // 8

    def offset(self, record):
        r = self.table[record * 8:record * 8 + 8]
        return (r[5] << 16) | (r[6] << 8) | r[7]

    def shift_from(self, first, d):
        for r in range(first, self.records()):
            o = (self.offset(r) + d) & 0xFFFFFF
            self.table[r * 8 + 5:r * 8 + 8] = bytes([o >> 16, (o >> 8) & 0xFF, o & 0xFF])


def build(messages):
    """Messages back to back, each padded with zeros to a multiple of 4."""
    table, data = bytearray(), bytearray()
    for msg_id, text in messages:
        o = len(data)
        table += bytes([msg_id >> 8, msg_id & 0xFF, 0, 0, 0x07, o >> 16, (o >> 8) & 0xFF, o & 0xFF])
        data += HEADER + text
        data += bytes(-len(data) % 4)
    return Files(table, data)


def commit_model(files, record, start, old_length, box):
    """A commit done the plain way: the box's stored bytes give way to the
    new ones, later records move, then every record but the last is padded to
    a multiple of 4 with zeros in front of its message."""
    f = files.copy()
    f.data[start:start + old_length] = box
    f.shift_from(record + 1, len(box) - old_length)
    for r in range(f.records() - 1):
        o = f.offset(r)
        if o % 4:
            n = 4 - o % 4
            f.shift_from(r, n)
            f.data[o:o] = bytes(n)
    return f


def remove_model(files, record, start, count):
    """Delete Box: a stretch leaves the data at once; no padding follows."""
    f = files.copy()
    del f.data[start:start + count]
    f.shift_from(record + 1, -count)
    return f


def text_start(files, record):
    return files.offset(record) + HEADER_SIZE

#-----------------------------------------------------------------------------
# Screenshots
#-----------------------------------------------------------------------------


class Shot:
    """A window capture as raw RGB."""

    @classmethod
    def from_rgb(cls, width, height, rgb):
        return cls(b"P6 %d %d 255\n" % (width, height) + bytes(rgb))

    def __init__(self, ppm):
        # P6 <w> <h> <max>\n<rgb bytes>
        fields, pos = [], 0
        while len(fields) < 4:
            while ppm[pos:pos + 1].isspace():
                pos += 1
            end = pos
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[pos:end])
            pos = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise RuntimeError("unexpected screenshot format %r" % fields)
        self.width, self.height = int(fields[1]), int(fields[2])
        self.rgb = ppm[pos + 1:]
        self.ppm = ppm

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def pixels(self, area):
        x0, y0, x1, y1 = area
        for y in range(y0, min(y1, self.height - 1) + 1):
            for x in range(x0, min(x1, self.width - 1) + 1):
                yield x, y, self.pixel(x, y)

    def crop(self, area):
        return bytes(bytearray(c for _, _, p in self.pixels(area) for c in p))

    def save_png(self, path):
        subprocess.run(["/usr/bin/convert", "ppm:-", path], input=self.ppm, check=True)

    def reduced(self, scale):
        """The picture a window of this scale shows, one pixel per square
        (its top-left one)."""
        if scale == 1:
            return self
        w, h = self.width // scale, self.height // scale
        out = bytearray(w * h * 3)
        for y in range(h):
            row = (y * scale * self.width) * 3
            src = self.rgb[row:row + self.width * 3]
            out[y * w * 3:(y + 1) * w * 3] = b"".join(
                src[x * scale * 3:x * scale * 3 + 3] for x in range(w))
        return Shot.from_rgb(w, h, out)

    def enlarged(self, scale):
        """Every pixel as a scale x scale square: what a scaled window shows."""
        out = bytearray()
        for y in range(self.height):
            row = self.rgb[y * self.width * 3:(y + 1) * self.width * 3]
            wide = b"".join(row[x * 3:x * 3 + 3] * scale for x in range(self.width))
            out += wide * scale
        return Shot.from_rgb(self.width * scale, self.height * scale, out)


def label_state(shot):
    """'saved' (yellow), 'not saved' (magenta) or None (nothing drawn yet).
    A box with more than four lines draws its last ones over the label's
    row, so a little yellow text there does not hide a magenta label; a
    yellow one counts only with no magenta in the area at all."""
    yellow = magenta = 0
    for _, _, (r, g, b) in shot.pixels(LABEL_AREA):
        if r > 150 and g > 150 and b < 80:
            yellow += 1
        elif r > 150 and g < 80 and b > 150:
            magenta += 1
    if yellow > 20 and magenta == 0:
        return "saved"
    if magenta > 20 and magenta > 2 * yellow:
        return "not saved"
    return None


def violet_pixels(shot, area=BOX_AREA):
    return [(x, y) for x, y, p in shot.pixels(area) if p == VIOLET]

#-----------------------------------------------------------------------------
# A session: Xvfb, the editor, xdotool
#-----------------------------------------------------------------------------


class Failure(Exception):
    pass


class Skip(Exception):
    """A scenario that cannot run on this machine (it says why)."""


SKIPPED = 77                            # exit code when every scenario run was skipped


def die_with_us():
    """Runs in each child before exec: when this script is killed (a ctest
    timeout), Xvfb and the editor go with it instead of lingering."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class Session:
    """One run of the editor in its own Xvfb.

    `folder` holds the message files; the editor starts there unless `cwd`
    names another folder (with the folder passed in `app_args`). `scale` is
    the window scale asked for through INKWRIGHT_SCALE (None: not set, so
    the editor chooses by the screen's size), `expect_scale` the one the
    session then works at: clicks are sent to the middle of the square that
    shows a 1x pixel, and shot() returns the 1x picture, so the scenarios
    read the same places at every scale. `first_frame` tells the first
    frame by its picture: "Saved" in the label's place, unless a scenario
    expects a notice there."""

    def __init__(self, args, folder, ready=None, scale=1, expect_scale=None, screen=SCREEN,
                 app_args=(), cwd=None, first_frame=None):
        self.args = args
        self.ready = ready
        # What the first frame shows in the label's place: "Saved", unless a
        # scenario expects a notice there.
        self.first_frame = first_frame or (lambda shot: label_state(shot) == "saved")
        self.folder = folder
        self.scale_setting = scale
        self.scale = expect_scale or scale or 1
        self.screen = screen
        self.app_args = list(app_args)
        self.cwd = cwd or folder
        self.xvfb = None
        self.app = None
        self.window = None
        self.env = None
        self.log_path = os.path.join(folder, "..", "inkwright.log")

    # -- start and stop --------------------------------------------------------

    def __enter__(self):
        try:
            self.start_xvfb()
            self.start_app()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        if self.app and self.app.poll() is None:
            self.app.kill()
            self.app.wait()
        if self.app:
            self.log.close()
        if self.xvfb and self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(5)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
        return False

    def start_xvfb(self):
        # -displayfd: Xvfb picks a free display and says which once it is
        # ready, so parallel runs never share one. -noreset keeps the server
        # as it is when a client leaves.
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-noreset", "-nolisten", "tcp",
             "-screen", "0", self.screen],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=die_with_us)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + WAIT_SECONDS
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_fd], [], [], left)[0]:
                raise Failure("Xvfb did not report a display")
            chunk = os.read(read_fd, 16)
            if not chunk:
                raise Failure("Xvfb ended before it was ready")
            number += chunk
        os.close(read_fd)
        self.env = dict(os.environ)
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def launch(self):
        """Starts the editor in the folder, its output into the log. The
        Windows build's tests start it under Wine instead."""
        env = dict(self.env)
        env.update(SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy", SDL_VIDEO_WINDOW_POS="0,0")
        env.pop("INKWRIGHT_SCALE", None)
        if self.scale_setting:
            env["INKWRIGHT_SCALE"] = str(self.scale_setting)
        return subprocess.Popen([self.args.inkwright] + self.app_args, cwd=self.cwd, env=env,
                                stdout=self.log, stderr=subprocess.STDOUT,
                                preexec_fn=die_with_us)

    def start_app(self):
        self.log = open(self.log_path, "wb")
        self.app = self.launch()
        self.window = self.wait_for(self.find_window, "the Inkwright window")
        # Without a window manager the keyboard goes nowhere until we focus.
        self.xdotool("windowfocus", "--sync", self.window)
        # The first pass loads the first box and draws the labels; input sent
        # after that reaches a loaded edit buffer.
        self.wait_for(lambda: self.first_frame(self.shot()), "the first frame")
        # The box text shows from the second pass on; a scenario that looks
        # for changes in the box area waits for it, or it would take the
        # text's first appearance for the effect of its own input.
        if self.ready:
            self.wait_for(lambda: self.ready(self.shot()), "the box text")

    def find_window(self):
        if self.app.poll() is not None:
            raise Failure("Inkwright ended at start-up with %d" % self.app.returncode)
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Inkwright$"],
                             env=self.env, capture_output=True, text=True).stdout.split()
        return out[0] if out else None

    # -- waiting -------------------------------------------------------------

    def wait_for(self, probe, what, timeout=WAIT_SECONDS):
        deadline = time.monotonic() + timeout
        while True:
            value = probe()
            if value:
                return value
            if time.monotonic() > deadline:
                self.keep_evidence("timeout")
                raise Failure("timed out waiting for " + what)
            time.sleep(POLL_SECONDS)

    def wait_change(self, area, before, what):
        self.wait_for(lambda: self.shot().crop(area) != before, what)

    def wait_width(self, width):
        """Waits for the window's new size and for a whole frame drawn in it:
        right after the mode switch the window is there before its content."""
        def drawn():
            shot = self.shot()
            if shot.width != width or label_state(shot) is None:
                return False
            if width == 400:
                return True
            lit = sum(1 for _, _, p in shot.pixels((400, 0, 799, 339)) if p != (0, 0, 0))
            return lit > 400 * 340 // 2
        self.wait_for(drawn, "a whole frame %d pixels wide" % width)

    def wait_label(self, state):
        self.wait_for(lambda: label_state(self.shot()) == state, 'the label "%s"' % state)

    def wait_exit(self):
        try:
            return self.app.wait(WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            self.keep_evidence("no-exit")
            raise Failure("Inkwright did not end")

    # -- input and output -------------------------------------------------------

    def xdotool(self, *words):
        subprocess.run(["xdotool"] + [str(w) for w in words], env=self.env, check=True,
                       stdout=subprocess.DEVNULL)

    def raw_shot(self):
        """The window as it is on the screen, at its scale."""
        ppm = subprocess.run(["import", "-window", self.window, "-depth", "8", "ppm:-"],
                             env=self.env, capture_output=True, check=True).stdout
        return Shot(ppm)

    def shot(self):
        """The 1x picture the window shows."""
        return self.raw_shot().reduced(self.scale)

    def at(self, x, y):
        """The window pixel in the middle of the square that shows (x, y)."""
        return x * self.scale + self.scale // 2, y * self.scale + self.scale // 2

    def move(self, x, y):
        self.xdotool("mousemove", "--window", self.window, *self.at(x, y))

    def area(self, area):
        return self.shot().crop(area)

    def keep_evidence(self, name):
        try:
            self.raw_shot().save_png(os.path.join(self.folder, "..", name + ".png"))
        except Exception:
            pass

    def click(self, point):
        # Press and release arrive in one pass: enough for every button.
        self.xdotool("mousemove", "--window", self.window, *self.at(*point), "click", "1")

    def type(self, text):
        self.xdotool("type", "--delay", "20", text)

    def key(self, *names):
        self.xdotool("key", "--delay", "20", *names)

    def close_window(self):
        subprocess.run([self.args.xclose, self.window], env=self.env, check=True)

    # -- the usual steps ----------------------------------------------------------

    def type_edit(self, text):
        """Types into the box and waits until the label says "Not Saved"."""
        self.type(text)
        self.wait_label("not saved")

    def commit(self):
        self.click(SAVE_LABEL)
        self.wait_label("saved")

    def go(self, arrow, *areas):
        """Clicks an arrow and waits until the reload it asked for shows in
        every area given. The message id changes in the pass of the click,
        the box text in the pass after it."""
        shot = self.shot()
        before = [shot.crop(a) for a in areas]
        self.click(arrow)
        self.wait_for(lambda: all(self.shot().crop(a) != b for a, b in zip(areas, before)),
                      "the reload after a click at %s" % (arrow,))

    def quit(self, how):
        if how == "escape":
            self.key("Escape")
        elif how == "button":
            self.click(QUIT_BUTTON)
        elif how == "close":
            self.close_window()
        else:
            raise ValueError(how)
        rc = self.wait_exit()
        if rc != 0:
            raise Failure("Inkwright ended with %d" % rc)

#-----------------------------------------------------------------------------
# Checks
#-----------------------------------------------------------------------------


def write_files(folder, files):
    with open(os.path.join(folder, "mm_table"), "wb") as f:
        f.write(files.table)
    with open(os.path.join(folder, "mm_message_data_static"), "wb") as f:
        f.write(files.data)


def read_files(folder):
    with open(os.path.join(folder, "mm_table"), "rb") as f:
        table = f.read()
    with open(os.path.join(folder, "mm_message_data_static"), "rb") as f:
        data = f.read()
    return Files(table, data)


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def expect_files(folder, want):
    got = read_files(folder)
    for name, g, w in (("mm_table", got.table, want.table),
                       ("mm_message_data_static", got.data, want.data)):
        if g != w:
            i = first_difference(g, w)
            raise Failure("%s differs at byte %d (%d bytes, expected %d):\n  got  %s\n  want %s"
                          % (name, i, len(g), len(w), bytes(g[max(0, i - 8):i + 24]).hex(" "),
                             bytes(w[max(0, i - 8):i + 24]).hex(" ")))


def check(condition, message):
    if not condition:
        raise Failure(message)

#-----------------------------------------------------------------------------
# Scenarios
#-----------------------------------------------------------------------------
# Each takes the parsed arguments and a fresh folder, and raises Failure.

SCENARIOS = {}


def scenario(fn):
    SCENARIOS[fn.__name__] = fn
    return fn


def alpha_drawn(shot):
    """The "A" of "Alpha one", white, at the start of the fixture's box."""
    return sum(1 for _, _, p in shot.pixels((81, 210, 92, 225)) if min(p) > 200) >= 5


def fixture_session(args, folder):
    files = build(FIXTURE)
    write_files(folder, files)
    return files, Session(args, folder, ready=alpha_drawn)


# Typed text, committed by a click on "Not Saved", reaches the files at
# quit; each way of quitting saves. Each run also uses different keys.
@scenario
def commit_then_quit_button(args, folder):
    files, s = fixture_session(args, folder)
    with s:
        s.type_edit("Hxy")
        s.key("BackSpace", "Return")
        s.commit()
        s.quit("button")
    expect_files(folder, commit_model(files, 0, HEADER_SIZE, 10, b"Hx\x11Alpha one\x10"))


@scenario
def commit_then_escape(args, folder):
    files, s = fixture_session(args, folder)
    with s:
        s.key("Right", "Right", "Delete")
        s.wait_label("not saved")
        s.type("Z")
        s.commit()
        s.quit("escape")
    expect_files(folder, commit_model(files, 0, HEADER_SIZE, 10, b"AlZha one\x10"))


@scenario
def commit_then_close_button(args, folder):
    files, s = fixture_session(args, folder)
    with s:
        s.key("Left")             # at the start already: nothing
        s.type_edit("!")
        s.commit()
        s.quit("close")
    expect_files(folder, commit_model(files, 0, HEADER_SIZE, 10, b"!Alpha one\x10"))


def give_keys(s, keysyms):
    """Puts each keysym on a key of its own that the keymap leaves empty,
    as a keyboard with those letters has them. (xdotool would lend one spare
    key to each letter in turn and take it back at once, before the program
    has looked the key up.)"""
    table = subprocess.run(["xmodmap", "-pke"], env=s.env, check=True, capture_output=True, text=True).stdout
    free = [int(line.split()[1]) for line in table.splitlines()
            if line.startswith("keycode") and line.split("=", 1)[1].strip() == ""]
    check(len(free) >= len(keysyms), "the keymap has no %d empty keys" % len(keysyms))
    for code, keysym in zip(free, keysyms):
        subprocess.run(["xmodmap", "-e", "keycode %d = %s" % (code, keysym)], env=s.env, check=True)


# The font's own letters typed from the keyboard go in as the bytes the
# font draws them with: é 0x9D, ñ 0xA4, ¿ 0xAE (never its code point, 0xBF,
# which would end the message).
@scenario
def types_the_fonts_own_letters(args, folder):
    files, s = fixture_session(args, folder)
    with s:
        give_keys(s, ["eacute", "ntilde", "questiondown"])
        s.type_edit("\u00e9\u00f1\u00bf")
        s.commit()
        s.quit("escape")
    expect_files(folder, commit_model(files, 0, HEADER_SIZE, 10, b"\x9D\xA4\xAEAlpha one\x10"))


# Text typed and then left by the next-message arrow is dropped; what is
# typed and committed on the next message is kept. The cursor keeps its
# index across the reload, so "Kept" goes in at 4, where "Lost" ended.
@scenario
def typed_then_next_message_is_dropped(args, folder):
    files, s = fixture_session(args, folder)
    with s:
        s.type_edit("Lost")
        s.go(NEXT_MESSAGE, ID_AREA, BOX_AREA)
        s.wait_label("saved")
        s.type_edit("Kept")
        s.commit()
        s.quit("close")
    expect_files(folder, commit_model(files, 1, text_start(files, 1), 15, b"SecoKeptnd message\xBF"))


# Add Box commits at once: the label goes back to "Saved" without a click on
# it, and the new box follows the selected one.
@scenario
def add_box_commits(args, folder):
    files, s = fixture_session(args, folder)
    with s:
        s.type_edit("X")
        s.click(ADD_BOX)
        s.wait_label("saved")
        s.go(LOWER_BOX_ARROW, BOX_AREA)     # shows "Text!"
        s.quit("escape")
    expect_files(folder, commit_model(files, 0, HEADER_SIZE, 10, b"XAlpha one\x12Text!\x12"))


# Delete Box on the middle box: the end code before it and its text go, and
# its own end code takes their place; the box before is selected.
@scenario
def delete_middle_box(args, folder):
    files, s = fixture_session(args, folder)
    with s:
        s.go(LOWER_BOX_ARROW, BOX_AREA)
        s.go(LOWER_BOX_ARROW, BOX_AREA)
        s.go(UPPER_BOX_ARROW, BOX_AREA)
        before = s.area(BOX_AREA)
        s.click(DELETE_BOX)
        s.wait_change(BOX_AREA, before, "box 0 after Delete Box")
        s.quit("button")
    # "Alpha one" | 0x10 "Beta two" | 0x12 "Gamma three" 0xBF
    expect_files(folder, remove_model(files, 0, HEADER_SIZE + 9, 9))


# On the first box: its text and the run that ends it go; box 1 moves up.
@scenario
def delete_first_box(args, folder):
    files, s = fixture_session(args, folder)
    with s:
        before = s.area(BOX_AREA)
        s.click(DELETE_BOX)
        s.wait_change(BOX_AREA, before, "the former box 1 after Delete Box")
        s.quit("button")
    expect_files(folder, remove_model(files, 0, HEADER_SIZE, 10))


# On the last box: the run that ends the box before and the last box's text
# go; the message keeps its 0xBF.
@scenario
def delete_last_box(args, folder):
    files, s = fixture_session(args, folder)
    with s:
        s.go(LOWER_BOX_ARROW, BOX_AREA)
        s.go(LOWER_BOX_ARROW, BOX_AREA)
        before = s.area(BOX_AREA)
        s.click(DELETE_BOX)
        s.wait_change(BOX_AREA, before, "box 1 after Delete Box")
        s.quit("button")
    expect_files(folder, remove_model(files, 0, HEADER_SIZE + 18, 12))


# Previous from the first record shows the table's last record; next from
# there shows the first. A committed edit on each proves where we were (the
# cursor stays at 1 after the "P", so the "N" goes in after the "A").
@scenario
def message_arrows_wrap(args, folder):
    files, s = fixture_session(args, folder)
    with s:
        s.go(PREVIOUS_MESSAGE, ID_AREA, BOX_AREA)
        s.type_edit("P")
        s.commit()
        s.go(NEXT_MESSAGE, ID_AREA, BOX_AREA)
        s.type_edit("N")
        s.commit()
        s.quit("escape")
    want = commit_model(files, 3, text_start(files, 3), 4, b"PEnd\xBF")
    want = commit_model(want, 0, HEADER_SIZE, 10, b"ANlpha one\x10")
    expect_files(folder, want)


# Press on the "l" of "Alpha one", drag to the right across the line: the
# characters between get the violet fill, which stays after the release.
# Selecting changes nothing in the files.
@scenario
def drag_shows_violet_selection(args, folder):
    files, s = fixture_session(args, folder)
    with s:
        check(not violet_pixels(s.shot()), "violet before any selection")
        before = s.area(BOX_AREA)
        s.xdotool("mousemove", "--window", s.window, 94, TEXT_LINE_Y, "mousedown", "1")
        # The press lands on a character: the cursor is drawn after the "A".
        s.wait_change(BOX_AREA, before, "the cursor under the press")
        # Both moves end on characters (the blank, then the "e"), so the
        # selection grows whichever of them a pass sees last.
        s.xdotool("mousemove", "--window", s.window, 120, TEXT_LINE_Y)
        s.xdotool("mousemove", "--window", s.window, 140, TEXT_LINE_Y)
        dragged = s.wait_for(lambda: violet_pixels(s.shot()), "the violet selection")
        s.xdotool("mouseup", "1")
        # Released on the main window: the selection is still shown.
        s.wait_for(lambda: violet_pixels(s.shot()), "the selection after the release")
        shot = s.shot()
        shot.save_png(os.path.join(folder, "..", "selection.png"))
        violet = violet_pixels(shot)
        xs = [x for x, _ in violet]
        ys = [y for _, y in violet]
        check(min(ys) >= 210 and max(ys) <= 225, "violet outside the text line: y %d-%d"
              % (min(ys), max(ys)))
        check(min(xs) >= 92 and max(xs) <= 145, "violet outside the dragged characters: x %d-%d"
              % (min(xs), max(xs)))
        check(len(violet) >= len(dragged) // 2, "the selection shrank after the release")
        s.quit("escape")
    expect_files(folder, files)


# The panel buttons widen the window, Collapse narrows it again; a click on
# the search field gives it the keyboard, and Escape still quits from there.
# The click on the save label before Escape would commit anything the typing
# had put into the box, so unchanged files show it all went to the field.
@scenario
def panels_and_search_field(args, folder):
    files, s = fixture_session(args, folder)
    with s:
        s.click(BOX_BUTTON)
        s.wait_width(800)
        s.click(COLLAPSE_BUTTON)
        s.wait_width(400)
        s.click(TEXT_BUTTON)
        s.wait_width(800)
        panel = s.area(PANEL_AREA)
        s.click(SEARCH_BUTTON)
        s.wait_change(PANEL_AREA, panel, "the Search panel")
        panel = s.area(PANEL_AREA)
        s.click(SEARCH_FIELD)
        s.wait_change(PANEL_AREA, panel, "the emptied search field")
        panel = s.area(PANEL_AREA)
        s.type("Alpha")
        s.wait_change(PANEL_AREA, panel, "the typed search text")
        s.click(SAVE_LABEL)
        s.quit("escape")
    expect_files(folder, files)


# A generated sample set: stepping through messages both ways and quitting
# without an edit writes both files back unchanged.
@scenario
def sample_set_round_trip(args, folder):
    if not args.gen_sample:
        raise Failure("--gen-sample is needed for this scenario")
    subprocess.run([args.gen_sample, "--entries", "300", "--out", folder, "--quiet"], check=True)
    files = read_files(folder)
    with Session(args, folder) as s:
        for arrow in (NEXT_MESSAGE, NEXT_MESSAGE, NEXT_MESSAGE, PREVIOUS_MESSAGE,
                      PREVIOUS_MESSAGE, PREVIOUS_MESSAGE, PREVIOUS_MESSAGE):
            s.go(arrow, ID_AREA)
        s.quit("button")
    expect_files(folder, files)


# Undo and redo. A session of five steps on the fixture's first message:
# "Hi" typed, a commit, Delete Box on the first box, colour 2 on the "B" of
# the box that takes its place (a press held for a frame selects the
# character under it), a commit. Each step shows, undone and redone, in the
# box, the label or both. Returns the files that the session commits, worked
# out by the models above.
def five_step_session(s, files):
    s.type_edit("Hi")
    s.commit()
    want = commit_model(files, 0, HEADER_SIZE, 10, b"HiAlpha one\x10")
    before = s.area(BOX_AREA)
    s.click(DELETE_BOX)
    s.wait_change(BOX_AREA, before, "the former box 1 after Delete Box")
    want = remove_model(want, 0, HEADER_SIZE, 12)
    s.click(TEXT_BUTTON)
    s.wait_width(800)
    before = s.area(BOX_AREA)
    s.xdotool("mousemove", "--window", s.window, 83, TEXT_LINE_Y, "mousedown", "1")
    s.wait_change(BOX_AREA, before, "the cursor before the B")
    s.xdotool("mouseup", "1")
    s.click(GREEN_SWATCH)
    s.wait_label("not saved")
    s.commit()
    return commit_model(want, 0, HEADER_SIZE, 9, b"\x02B\x00eta two\x12")


STEP_AREAS = (BOX_AREA, LABEL_AREA, ID_AREA)


def press_until_nothing_changes(s, keys, panel_button):
    """Presses each key in turn, waiting for the step it undoes or redoes to
    show; then presses the last one once more and proves that it changed
    nothing: a panel button (of a panel not open) clicked after it opens its
    panel, which the editor handles only after that key, and the box, the
    label and the id are still as they were."""
    for i, key in enumerate(keys):
        shot = s.shot()
        before = [shot.crop(a) for a in STEP_AREAS]
        s.key(key)
        s.wait_for(lambda: any(s.shot().crop(a) != b for a, b in zip(STEP_AREAS, before)),
                   "step %d (%s) to show" % (i + 1, key))
    shot = s.shot()
    before = [shot.crop(a) for a in STEP_AREAS]
    panel = shot.crop(PANEL_AREA)
    s.key(keys[-1])
    s.click(panel_button)
    s.wait_change(PANEL_AREA, panel, "the panel opened after one %s too many" % keys[-1])
    shot = s.shot()
    check(all(shot.crop(a) == b for a, b in zip(STEP_AREAS, before)),
          "one %s too many changed the window" % keys[-1])


# Ctrl+Z until nothing changes gives back the files exactly as they were.
@scenario
def undo_every_step(args, folder):
    files, s = fixture_session(args, folder)
    with s:
        start = [s.area(a) for a in STEP_AREAS]
        five_step_session(s, files)
        press_until_nothing_changes(s, ["ctrl+z"] * 5, BOX_BUTTON)
        check([s.area(a) for a in STEP_AREAS] == start, "after undoing every step the window differs from the start")
        s.quit("escape")
    expect_files(folder, files)


# Undo everything, then redo to the end with Ctrl+Y and Ctrl+Shift+Z: the
# session's own result, on the screen and in the files.
@scenario
def redo_every_step(args, folder):
    files, s = fixture_session(args, folder)
    with s:
        want = five_step_session(s, files)
        end = s.area(BOX_AREA)
        press_until_nothing_changes(s, ["ctrl+z"] * 5, BOX_BUTTON)
        press_until_nothing_changes(s, ["ctrl+y", "ctrl+shift+z", "ctrl+y", "ctrl+shift+z", "ctrl+y"], TEXT_BUTTON)
        check(s.area(BOX_AREA) == end, "after redoing every step the box differs from the session's end")
        s.quit("button")
    expect_files(folder, want)


# In an empty folder the editor shows the default message from files it
# creates, and removes them again when it quits.
@scenario
def empty_folder_stays_empty(args, folder):
    with Session(args, folder) as s:
        check(sorted(os.listdir(folder)) == ["mm_message_data_static", "mm_table"],
              "default files while running: %s" % os.listdir(folder))
        s.quit("close")
    check(os.listdir(folder) == [], "left behind: %s" % os.listdir(folder))


class NoSoundCardSession(Session):
    """The editor as a user starts it, with no audio driver chosen, on a
    machine whose sound library finds no card: its default device names a
    card that is not there, and no sound server answers."""

    def __init__(self, args, folder, config):
        super().__init__(args, folder)
        self.config = config

    def launch(self):
        env = dict(self.env)
        env.update(SDL_VIDEODRIVER="x11", SDL_VIDEO_WINDOW_POS="0,0", ALSA_CONFIG_PATH=self.config,
                   PULSE_SERVER="unix:" + self.config + ".no-server")
        env.pop("SDL_AUDIODRIVER", None)
        env.pop("INKWRIGHT_SCALE", None)
        return subprocess.Popen([self.args.inkwright], cwd=self.cwd, env=env, stdout=self.log,
                                stderr=subprocess.STDOUT, preexec_fn=die_with_us)


# Without a sound card the sound library reports on standard error every
# step of not finding one; the editor starts and ends as ever, and none of
# those lines reach the terminal. (A session in an empty folder prints
# nothing else.)
@scenario
def no_sound_card_prints_nothing(args, folder):
    config = os.path.abspath(os.path.join(folder, "..", "no-card.conf"))
    with open(config, "w") as f:
        f.write("pcm.!default { type hw card 99 }\nctl.!default { type hw card 99 }\n")
    with NoSoundCardSession(args, folder, config) as s:
        s.quit("close")
    with open(s.log_path, "rb") as f:
        said = f.read()
    check(said == b"", "the editor printed %r" % said[:2000])
    check(os.listdir(folder) == [], "left behind: %s" % os.listdir(folder))

#-----------------------------------------------------------------------------
# The README's screenshot
#-----------------------------------------------------------------------------


def docs_screenshot(args, folder, out):
    """A sample message with the Box Options panel open and a selection (a
    press on the main window hides the selection, so the panel opens first),
    at the scale --docs-scale asks for: the whole window as it shows."""
    subprocess.run([args.gen_sample, "--entries", "40", "--out", folder, "--quiet"], check=True)
    scale = args.docs_scale
    with Session(args, folder, scale=scale, screen=SCREEN if scale == 1 else "3300x1400x24") as s:
        for _ in range(args.docs_message):
            s.go(NEXT_MESSAGE, ID_AREA, BOX_AREA)
        s.click(BOX_BUTTON)
        s.wait_width(800)
        before = s.area(BOX_AREA)
        s.move(args.docs_from, args.docs_y)
        s.xdotool("mousedown", "1")
        s.wait_change(BOX_AREA, before, "the press")
        s.move(args.docs_to, args.docs_y)
        s.wait_for(lambda: violet_pixels(s.shot()), "the selection")
        s.xdotool("mouseup", "1")
        s.move(600, 330)
        s.raw_shot().save_png(out)
        s.quit("escape")


#-----------------------------------------------------------------------------
# Main
#-----------------------------------------------------------------------------


def main(scenarios=None, description=None, options=()):
    """Runs the scenarios named on the command line; chaos.py and soak.py
    pass their own, and the Windows build's tests their own options too
    (pairs of an option's name and its help)."""
    scenarios = SCENARIOS if scenarios is None else scenarios
    p = argparse.ArgumentParser(description=description or __doc__.splitlines()[0])
    for name, help_text in options:
        p.add_argument(name, help=help_text)
    p.add_argument("--inkwright")
    p.add_argument("--xclose")
    p.add_argument("--gen-sample")
    p.add_argument("--layout-dump", help="read at import: the window's layout tables")
    p.add_argument("--scenario", action="append", default=[])
    p.add_argument("--list", action="store_true")
    p.add_argument("--keep", action="store_true", help="keep the work folder")
    p.add_argument("--docs-screenshot")
    p.add_argument("--docs-message", type=int, default=3)
    p.add_argument("--docs-from", type=int, default=140)
    p.add_argument("--docs-to", type=int, default=215)
    p.add_argument("--docs-y", type=int, default=208)
    p.add_argument("--docs-scale", type=int, default=1)
    args = p.parse_args()

    if args.list:
        print("\n".join(scenarios))
        return 0
    for tool in ("Xvfb", "xdotool", "import"):
        if not shutil.which(tool):
            print("e2e: %s is missing (scripts/install-deps installs it)" % tool, file=sys.stderr)
            return 1
    if not args.inkwright or not args.xclose:
        p.error("--inkwright and --xclose are needed")
    if LAYOUT is None:
        print("e2e: no layout_dump at %s (build the layout_dump target, or name it with --layout-dump)"
              % _LAYOUT_PATH, file=sys.stderr)
        return 1
    for attr in ("inkwright", "xclose", "gen_sample"):
        if getattr(args, attr):
            setattr(args, attr, os.path.abspath(getattr(args, attr)))
    names = args.scenario or ([] if args.docs_screenshot else list(scenarios))

    failed = passed = skipped = 0
    for name in names:
        if name not in scenarios:
            print("e2e: no scenario %s" % name, file=sys.stderr)
            return 2
        work = tempfile.mkdtemp(prefix="inkwright-e2e-%s-" % name)
        folder = os.path.join(work, "folder")
        os.mkdir(folder)
        started = time.monotonic()
        try:
            scenarios[name](args, folder)
        except Skip as e:
            skipped += 1
            print("skip %s: %s" % (name, e))
            shutil.rmtree(work, ignore_errors=True)
            continue
        except Exception as e:   # report and keep the evidence
            failed += 1
            print("FAIL %s: %s" % (name, e))
            if not isinstance(e, Failure):
                traceback.print_exc()
            print("     evidence kept in %s" % work)
            log = os.path.join(work, "inkwright.log")
            if os.path.exists(log):
                with open(log, errors="replace") as f:
                    tail = f.read().splitlines()[-30:]
                if tail:
                    print("     Inkwright's output:\n       " + "\n       ".join(tail))
            continue
        passed += 1
        print("ok   %s (%.1f s)" % (name, time.monotonic() - started))
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)

    if args.docs_screenshot:
        work = tempfile.mkdtemp(prefix="inkwright-docs-")
        folder = os.path.join(work, "folder")
        os.mkdir(folder)
        docs_screenshot(args, folder, os.path.abspath(args.docs_screenshot))
        shutil.rmtree(work, ignore_errors=True)
        print("wrote %s" % args.docs_screenshot)
    if names:
        print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    if failed:
        return 1
    return SKIPPED if names and skipped == len(names) else 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
