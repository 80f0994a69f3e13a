"""Random sessions in the real window, and the layout checks of the files
they leave: the parts shared by chaos.py (corrupted message files) and
soak.py (a long session on a well-formed sample set).

Events come from a seeded generator, so a seed names the same event list on
every run (the timing of a real X session is never quite the same). They are
sent in batches, one xdotool invocation of about forty clicks, drags and keys
each, with short sleeps in between so that some land in one pass and some
in the next. Clicks go mostly where something happens (the box text, the
arrows, the labels, the panel buttons, the regions of the open panel) and
now and then anywhere in the 800 x 340 window; the Quit button and Escape
are never sent before the session's end.

Standard library only, like run_e2e.py, whose Session, Files and checks are
used as they are.
"""

import os
import random

import run_e2e as e2e

#-----------------------------------------------------------------------------
# Places, in window pixels (both ends included)
#-----------------------------------------------------------------------------

WINDOW = (0, 0, 799, 339)
MAIN = (0, 0, 400, 339)
QUIT_REGION = e2e.region("main.QuitButton")   # the Quit button, kept clear with a margin
if QUIT_REGION:
    QUIT_REGION = (QUIT_REGION[0] - 2, QUIT_REGION[1] - 2, QUIT_REGION[2] + 2, QUIT_REGION[3] + 2)
BOX_TEXT = (81, 198, 369, 252)            # where the box's lines are drawn
NEUTRAL = (300, 100)                      # main background: a press there only
                                          # ends search typing
SEARCH_GO = e2e.centre("search.SearchPress")   # the "Search!" label of the panel
SEARCH_RESULTS = (416, 88, 799, 187)      # the first five rows of results

# The regions of the three panels (both Box Options lines, the Text Options
# grid and swatches, the search field, its button and results).
PANEL_SPOTS = [
    e2e.region("box_options.PageBack"),  # icon page back
    (782, 48, 799, 64),     # icon page forward
    e2e.region("box_options.IconStrip"),  # icon strip
    e2e.region("box_options.SoundBack"),  # sound back
    e2e.region("box_options.SoundForward"),  # sound forward
    (440, 162, 690, 180),   # message location
    (440, 220, 760, 232),   # message type, first line
    (440, 250, 780, 265),   # message type, second line and box style
    (546, 50, 799, 114),    # special characters
    (620, 125, 799, 141),   # colour swatches
    e2e.region("search.Field"),  # search field
    e2e.region("search.SearchPress"),  # "Search!"
    SEARCH_RESULTS,
]

# Printable keys by keysym name; xdotool adds Shift where one is needed.
PRINTABLE = (list("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")
             + ["space", "exclam", "comma", "period", "question", "minus", "apostrophe",
                "quotedbl", "colon", "semicolon", "parenleft", "parenright", "plus",
                "slash", "at", "numbersign", "dollar", "percent", "ampersand", "asterisk",
                "equal", "less", "greater", "bracketleft", "bracketright", "underscore",
                "asciitilde", "grave", "backslash", "bar", "braceleft", "braceright",
                "asciicircum"])
# Keys that change no byte of the box: the cursor keys, the page keys (the
# message arrows), the go-to field (whose digits and Return then go to a
# message, and which the next click closes), and keys that do nothing.
INERT_KEYS = ["Up", "Down", "Tab", "Home", "End", "Page_Up", "Page_Down", "ctrl+g", "F2", "Insert"]

# Words the sample sets hold (gen_sample's places and things), so that a
# search finds something and its result labels can be clicked.
SEARCH_WORDS = ["Bramblewick", "Thistledown", "Mossgrove", "Hollowmere", "lantern",
                "acorn", "kettle", "feather", "button", "ladder"]

# The main window's hit regions that commit or change the data at once; a
# session that must not commit any more (after the soak's marker) avoids them.
COMMITTING = [
    (16, 290, 91, 330),     # Add Box, Delete Box
    (114, 288, 190, 304),   # the save-state label
]


def inside(point, area):
    x, y = point
    return area[0] <= x <= area[2] and area[1] <= y <= area[3]


#-----------------------------------------------------------------------------
# The event generator
#-----------------------------------------------------------------------------


class Events:
    """A seeded source of batches of xdotool words. `quiet` leaves out
    everything that could reach the message data: keys on the main window
    (undo and redo too), the presses of the Box and Text Options panels, Add
    Box, Delete Box and the save-state label (the soak's tail after its
    marker is committed)."""

    def __init__(self, rng, window, quiet=False):
        self.rng = rng
        self.window = window
        self.quiet = quiet
        self.count = 0
        kinds = [
            (self.printable, 22), (self.editing_key, 20), (self.inert_key, 2),
            (self.click_text, 10), (self.drag, 4), (self.box_arrow, 5),
            (self.message_arrow, 3), (self.add_or_delete_box, 3), (self.save_label, 6),
            (self.panel_button, 6), (self.panel_click, 12), (self.anywhere, 4),
            (self.search, 2), (self.undo_key, 4),
        ]
        if quiet:
            kinds = [(k, w) for k, w in kinds
                     if k not in (self.printable, self.editing_key, self.inert_key,
                                  self.add_or_delete_box, self.save_label, self.panel_click,
                                  self.undo_key)]
        self.kinds = [k for k, _ in kinds]
        self.weights = [w for _, w in kinds]

    # -- pieces -------------------------------------------------------------

    def point_in(self, area):
        while True:
            p = (self.rng.randint(area[0], area[2]), self.rng.randint(area[1], area[3]))
            if inside(p, QUIT_REGION):
                continue
            if self.quiet and any(inside(p, a) for a in COMMITTING):
                continue
            return p

    def button(self):
        # Every button counts as a click, the wheel steps too.
        return self.rng.choices(["1", "3", "4", "5"], [90, 4, 3, 3])[0]

    def click_at(self, p):
        self.count += 1
        # click waits 100 ms after the release unless told otherwise.
        return ["mousemove", "--window", self.window, p[0], p[1], "click", "--delay", "1", self.button()]

    def key(self, name):
        # Press and release 2 ms apart (xdotool's default is 12).
        self.count += 1
        return ["key", "--delay", "4", name]

    # -- kinds of events ------------------------------------------------------

    def printable(self):
        return self.key(self.rng.choice(PRINTABLE))

    def editing_key(self):
        return self.key(self.rng.choices(["Return", "BackSpace", "Delete", "Left", "Right"],
                                         [3, 6, 5, 5, 5])[0])

    def inert_key(self):
        return self.key(self.rng.choice(INERT_KEYS))

    def undo_key(self):
        return self.key(self.rng.choices(["ctrl+z", "ctrl+y", "ctrl+shift+z"], [6, 3, 2])[0])

    def click_text(self):
        return self.click_at(self.point_in(BOX_TEXT))

    def drag(self):
        # The press has to last into a later pass to start a selection; the
        # release sometimes lands on the panel side, where it is ignored.
        rng = self.rng
        words = ["mousemove", "--window", self.window, *self.point_in(BOX_TEXT), "mousedown", "1",
                 "sleep", "%.2f" % rng.uniform(0.06, 0.12)]
        for _ in range(rng.randint(1, 3)):
            words += ["mousemove", "--window", self.window, *self.point_in(BOX_TEXT),
                      "sleep", "%.2f" % rng.uniform(0.02, 0.06)]
        if rng.random() < 0.15:
            words += ["mousemove", "--window", self.window, *self.point_in((420, 150, 780, 330))]
        self.count += 3
        return words + ["mouseup", "1"]

    def box_arrow(self):
        return self.click_at(self.rng.choice([e2e.LOWER_BOX_ARROW, e2e.UPPER_BOX_ARROW]))

    def message_arrow(self):
        return self.click_at(self.rng.choice([e2e.NEXT_MESSAGE, e2e.PREVIOUS_MESSAGE]))

    def add_or_delete_box(self):
        return self.click_at(self.rng.choice([e2e.ADD_BOX, e2e.DELETE_BOX]))

    def save_label(self):
        return self.click_at(e2e.SAVE_LABEL)

    def panel_button(self):
        return self.click_at(self.rng.choices(
            [e2e.BOX_BUTTON, e2e.TEXT_BUTTON, e2e.SEARCH_BUTTON, e2e.COLLAPSE_BUTTON],
            [3, 3, 3, 2])[0])

    def panel_click(self):
        if self.rng.random() < 0.3:
            return self.click_at(self.point_in((401, 0, 799, 339)))
        return self.click_at(self.point_in(self.rng.choice(PANEL_SPOTS)))

    def anywhere(self):
        return self.click_at(self.point_in(MAIN if self.quiet else WINDOW))

    def search(self):
        """Open the Search panel, wait for the wide window, then (unless
        quiet) type a word into the field, search, and pick a result."""
        rng = self.rng
        words = self.click_at(e2e.SEARCH_BUTTON) + ["sleep", "0.2"]
        if not self.quiet:
            word = rng.choice(SEARCH_WORDS)
            if rng.random() < 0.3:
                word = word[:rng.randint(1, len(word))]
            words += self.click_at(e2e.SEARCH_FIELD)
            for ch in word:
                words += self.key(ch)
            words += ["sleep", "0.05"]
        words += self.click_at(SEARCH_GO) + ["sleep", "0.1"]
        for _ in range(rng.randint(0, 2)):
            first, second = e2e.rect("search.FirstResult"), e2e.rect("search.SecondResult")
            step = second[0] - first[0]
            x = first[0] + step * rng.randint(0, 7) + rng.randint(0, first[2])
            y = 88 + 24 * rng.randint(0, 4) + rng.randint(0, 16)
            words += self.click_at((x, y))
        return words

    # -- batches ------------------------------------------------------------

    def batch(self, events):
        """About `events` events as one list of xdotool words."""
        words = []
        start = self.count
        while self.count - start < events:
            kind = self.rng.choices(self.kinds, self.weights)[0]
            words += kind()
            r = self.rng.random()
            if r < 0.6:
                words += ["sleep", "0.005"]
            elif r < 0.9:
                words += ["sleep", "0.02"]
            else:
                words += ["sleep", "%.2f" % self.rng.uniform(0.05, 0.12)]
        return words


#-----------------------------------------------------------------------------
# Driving a session
#-----------------------------------------------------------------------------


def env_int(name, default):
    value = os.environ.get(name, "")
    return int(value, 0) if value else default


def drive(s, events, count, log, batch_size=40, between=None):
    """Sends about `count` events in batches, logging each batch. The editor
    must still run after every batch. `between(batch)` runs after each one."""
    batch = 0
    while events.count < count:
        words = events.batch(min(batch_size, count - events.count))
        log.write("batch %d (events %d): xdotool %s\n"
                  % (batch, events.count, " ".join(str(w) for w in words)))
        log.flush()
        s.xdotool(*words)
        if s.app.poll() is not None:
            raise e2e.Failure("Inkwright ended with %d during batch %d" % (s.app.returncode, batch))
        if between:
            between(batch)
        batch += 1


def settle(s):
    """Waits until two captures a few passes apart are the same: every event
    sent so far has been handled and drawn."""
    previous = [s.shot().rgb]

    def still():
        e2e.time.sleep(0.15)
        now = s.shot().rgb
        same = now == previous[0]
        previous[0] = now
        return same
    s.wait_for(still, "a still window (a hung editor stays still too; a timeout here "
               "means it kept changing)")


def alive(s, what):
    if s.app.poll() is not None:
        raise e2e.Failure("Inkwright ended with %d %s" % (s.app.returncode, what))


def commit_something(s):
    """Makes sure the session ends with a commit, which is when every message
    is put back on a multiple of 4 (Delete Box alone does not pad): a press on
    the main window ends any search typing, one typed character makes the box
    dirty, a click on "Not Saved" commits it."""
    settle(s)
    s.click(NEUTRAL)
    s.key("x")
    try:
        s.wait_label("not saved")
    except e2e.Failure:
        alive(s, "before the final commit")
        raise e2e.Failure("no reaction to a key after the random session: a hung editor?")
    s.commit()


def quit_and_check(s, how):
    """Ends the session; the editor must end by itself with 0 and without a
    sanitizer report."""
    try:
        s.quit(how)
    except e2e.Failure as failure:
        raise e2e.Failure("quitting by %s: %s" % (how, failure))
    report = sanitizer_report(s.log_path)
    if report:
        raise e2e.Failure("sanitizer report:\n" + report)


def sanitizer_report(log_path):
    try:
        with open(log_path, errors="replace") as f:
            text = f.read()
    except OSError:
        return ""
    for mark in ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"):
        i = text.find(mark)
        if i >= 0:
            return text[max(0, i - 200):i + 2000]
    return ""


#-----------------------------------------------------------------------------
# The layout of message files
#-----------------------------------------------------------------------------
# What the editor promises about the files it saves, given what it loaded:
#
# - "mm_table" keeps its size, and every record keeps every byte but its
#   offset (bytes 5 to 7) and the high half of its box_style byte (which the
#   Box Options panel sets); bytes after the last whole record stay as they
#   were.
# - The messages that were intact in the input stay intact: each still lies
#   in the data, in table order, with an 11-byte header whose bytes 3 to 10
#   are unchanged, a text that ends at its first 0xBF (found the way the
#   editor scans, a sound code taken as three bytes) before the next
#   message, and nothing but zero bytes between that 0xBF and the next
#   message where the input had only zeros there. After a commit each of them
#   except the table's last record lies on a multiple of 4.
#
# A message is intact when its record points into the data, every record that
# points into the data follows data order (the editor's offset shifts rely
# on it: one out of order lets an edit of its message move bytes of another
# message that its record does not follow), and every such record before it
# in the table is intact too (a message without its 0xBF runs on into the
# next message, which an edit of it may then cut, and so on). Records that
# point past the data hold no message and are ignored, as long as they stay
# past it: offsets are 24-bit and shifted modulo 2^24, so a record that an
# edit moves below 0 or above 2^24 - 1 wraps round into the data, and then
# nothing is promised (chaos.py says where). For files that break
# the layout in other ways (random bytes, for one) the checks are the
# table's fixed bytes, no crash, no hang and no sanitizer report.

RECORD = 8
HEADER = e2e.HEADER_SIZE
END_OF_MESSAGE = 0xBF
SOUND_CODE = 0x1E


def offsets(table):
    return [(table[i + 5] << 16) | (table[i + 6] << 8) | table[i + 7]
            for i in range(0, len(table) - len(table) % RECORD, RECORD)]


def message_end(data, start, stop):
    """The 0xBF that ends the text starting at `start`, scanned as the editor
    scans, or None when the scan leaves [start, stop) first."""
    i = start
    while i < stop:
        if data[i] == END_OF_MESSAGE:
            return i
        i += 3 if data[i] == SOUND_CODE else 1
    return None


def intact_message(data, start, stop):
    """A header and a text ended by its 0xBF before `stop`."""
    return start + HEADER < stop and message_end(data, start + HEADER, stop) is not None


def clean_tail(data, start, stop):
    """Only zero bytes between the message's 0xBF and `stop`."""
    return not any(data[message_end(data, start + HEADER, stop) + 1:stop])


def pointing(files):
    """The records whose offsets lie inside the data, in table order."""
    return [r for r, o in enumerate(offsets(files.table)) if o < len(files.data)]


def regions(files, records):
    """(record, start, stop) of the given records: each reaches up to the
    next record in the table that points into the data, or to the data's
    end."""
    offs = offsets(files.table)
    inside_data = pointing(files)
    out = []
    for r in records:
        later = [q for q in inside_data if q > r]
        out.append((r, offs[r], offs[later[0]] if later else len(files.data)))
    return out


def intact_records(files):
    """The records whose messages the editor keeps intact (see above), each
    with whether only zero padding follows its message's 0xBF (not so where
    a record that points elsewhere has left its old message behind)."""
    offs = offsets(files.table)
    inside_data = pointing(files)
    if any(offs[b] < offs[a] for a, b in zip(inside_data, inside_data[1:])):
        return {}
    intact = {}
    for r, start, stop in regions(files, inside_data):
        if not intact_message(files.data, start, stop):
            break
        intact[r] = clean_tail(files.data, start, stop)
    return intact


def check_table_bytes(before, after):
    e2e.check(len(after.table) == len(before.table), "mm_table is %d bytes, was %d"
              % (len(after.table), len(before.table)))
    whole = len(before.table) - len(before.table) % RECORD
    for i in range(0, whole, RECORD):
        a, b = before.table[i:i + RECORD], after.table[i:i + RECORD]
        fixed = (a[0], a[1], a[2] & 0x0F, a[3], a[4]) == (b[0], b[1], b[2] & 0x0F, b[3], b[4])
        e2e.check(fixed, "record %d changed more than its offset and box style: %s -> %s"
                  % (i // RECORD, bytes(a).hex(" "), bytes(b).hex(" ")))
    e2e.check(after.table[whole:] == before.table[whole:],
              "the bytes after the last whole record changed")


def check_intact_messages(before, after, intact, aligned):
    """The layout promises above for the records of `intact` (what
    intact_records gave for `before`)."""
    if not intact:
        return
    records = sorted(intact)
    offs = offsets(after.table)
    last_record = len(offs) - 1
    for r, start, stop in regions(after, records):
        where = "record %d (id %02X%02X) at %d" % (r, after.table[r * RECORD], after.table[r * RECORD + 1], start)
        e2e.check(start < len(after.data), where + ": points past the data (%d bytes)" % len(after.data))
        e2e.check(stop >= start, where + ": the records are no longer in data order")
        text = bytes(after.data[start:min(stop, start + 96)]).hex(" ")
        e2e.check(intact_message(after.data, start, stop),
                  where + ": no header and text ended by 0xBF before the next message: " + text)
        e2e.check(not intact[r] or clean_tail(after.data, start, stop),
                  where + ": more than zero padding between its 0xBF and the next message: " + text)
        old = offsets(before.table)[r]
        e2e.check(after.data[start + 3:start + HEADER] == before.data[old + 3:old + HEADER],
                  where + ": header bytes 3 to 10 changed")
        if aligned and r != last_record:
            e2e.check(start % 4 == 0, where + ": not on a multiple of 4 after a commit")


def folder_holds(folder, names):
    e2e.check(sorted(os.listdir(folder)) == sorted(names),
              "the folder holds %s, expected %s" % (sorted(os.listdir(folder)), sorted(names)))


def new_rng(seed):
    return random.Random(seed)
