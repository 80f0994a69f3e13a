#!/usr/bin/env python3
"""End-to-end scenarios of the three side panels in the real window.

Box Options, Text Options and Search, driven through the window's own hit
regions by xdotool, each scenario checked on the files the editor writes when
it quits, byte for byte against bytes written out here by hand.

Every press waits for what it changes on the screen before the next one is
sent, so each lands in a pass of its own and is known to have been handled:
a panel is drawn before the events of a pass, so the panel shows a press's
effect from the next pass on, and the box text and the labels show it in the
same pass. Where a press changes nothing visible by itself (a press on the
first character of the box, which puts the cursor at 0 where none is drawn)
the scenario first makes a change that the press will undo, and waits for
the undoing.

The Xvfb session, the waits, the screenshots and the file checks are
run_e2e.py's; this file adds only the scenarios.

Usage: panels_e2e.py --inkwright PATH --xclose PATH --scenario NAME | --list
"""

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_e2e as e2e  # noqa: E402
from run_e2e import Files, Session, check  # noqa: E402

#-----------------------------------------------------------------------------
# Places (window pixels; regions are x0, y0, x1, y1 with both ends included)
#-----------------------------------------------------------------------------

# The presses and the areas that are rectangles of the layout tables come
# from them (run_e2e reads layout_dump); the rest are areas of the screen
# that a step reads.
centre, region, rect = e2e.centre, e2e.region, e2e.rect

# Box Options
ICON_PAGE_BACK = centre("box_options.PageBack")
ICON_STRIP = region("box_options.IconStrip")
ICON_FIRST_OF_PAGE = (470, 60)                # in the first picture of the strip
FAINT_BLUE = centre("box_options.FaintBlue")  # also writes 4 into the record's box_style (Style4)
STAFF = centre("box_options.Staff")
TOP = centre("box_options.Top")
SOUND_FORWARD = centre("box_options.SoundForward")
SOUND_NAME = (478, 100, 735, 118)             # between the two sound arrows
LOCATION_LIST = (430, 160, 799, 182)
TYPE_LIST = (430, 215, 799, 270)

# Text Options
SWATCH_RED = centre("text_options.Swatch1")
FACE_GLYPH = centre("text_options.FaceCells")  # row 4, past x 752: the byte 0x16

# Search
SEARCH_GO = centre("search.SearchPress")
SEARCH_ROW = (400, 38, 799, 58)         # "Search (n/20):" and the field
FIRST_RESULT = centre("search.FirstResult")
RESULTS = (410, 86, 799, 130)           # the first two rows of labels
FIRST_LABEL = region("search.FirstResult")
SECOND_LABEL = region("search.SecondResult")

# The fixture's first box, "Hello", one line without an icon: the pen starts
# at x 81 on y 210. H is 9 pixels wide, e 7, each l 3 and o 8, so the hit
# boxes are H 81-90, e 90-97, l 97-100, l 100-103, o 103-111.
TEXT_Y = 215
ON_H = (83, TEXT_Y)
ON_O = (106, TEXT_Y)

#-----------------------------------------------------------------------------
# Fixtures and expected files, as bytes
#-----------------------------------------------------------------------------

HEADER = "00 00 FE 00 00 00 00 FF FF FF FF"

# Three records; the last is the table's terminator and points at a message
# of its own. Every message starts on a multiple of 4.
TABLE = "10 00 00 00 07 00 00 00  10 01 00 00 07 00 00 14  FF FF 00 00 07 00 00 2C"
DATA = (HEADER + " 48 65 6C 6C 6F BF 00 00 00"                   # "Hello"
        + HEADER + " 74 68 65 20 74 72 65 61 73 75 72 65 BF"       # "the treasure"
        + HEADER + " BF")

# After a commit that made the first box 3 bytes longer ("Hello" 0xBF is 6
# bytes, the new box 9): the second message moves from 0x14 to 0x17 and the
# alignment pass puts one zero in front of it, so it and the terminator's
# message move by 4.
REST_AFTER_GROWTH_BY_3 = ("00 00 00 00"
                          + HEADER + " 74 68 65 20 74 72 65 61 73 75 72 65 BF"
                          + HEADER + " BF")


def files(table, data):
    return Files(bytes.fromhex(table), bytes.fromhex(data))


def fixture():
    f = files(TABLE, DATA)
    check(len(f.data) == 56, "fixture data is %d bytes" % len(f.data))
    return f


# Two pictures of the same content are compared with a small tolerance per
# channel, so that alpha-blended text edges that differ by a unit of rounding
# (between SDL builds, or blit paths) do not count as a change.
BLEND_TRACE = 3


def looks_same(a, b):
    return len(a) == len(b) and all(abs(x - y) <= BLEND_TRACE for x, y in zip(a, b))


def hello_drawn(shot):
    """The white "H" of "Hello" at the start of the box."""
    return sum(1 for _, _, p in shot.pixels((81, 210, 90, 225)) if min(p) > 200) >= 5


def fixture_session(args, folder):
    f = fixture()
    e2e.write_files(folder, f)
    return f, Session(args, folder, ready=hello_drawn)

#-----------------------------------------------------------------------------
# Steps
#-----------------------------------------------------------------------------


def press(s, point, *areas, what=None):
    """Clicks and waits until every area given has changed."""
    shot = s.shot()
    before = [shot.crop(a) for a in areas]
    s.click(point)
    s.wait_for(lambda: not any(map(looks_same, map(s.shot().crop, areas), before)),
               what or "the effect of a press at %s" % (point,))


def open_panel(s, button):
    s.click(button)
    s.wait_width(800)


def wait_area(s, area, want, what):
    """Waits until the area shows the picture `want`."""
    s.wait_for(lambda: looks_same(s.area(area), want), what)


def box_options_presses(s):
    """Icon 0x02, Faint Blue then Staff, Top, and the sound stepped from "No
    Sound" to 0 (inserted) and on to 1 (rewritten in place)."""
    open_panel(s, e2e.BOX_BUTTON)
    # The message has no icon (0xFE), so the panel opened on the last page,
    # where only the No Icon picture stands; one page back shows cells 120
    # to 127.
    press(s, ICON_PAGE_BACK, ICON_STRIP, what="icon page 15")
    # Cell 120 is the picture of icon 0x02: the box shows it at once, the
    # panel's cursor from the next pass on.
    press(s, ICON_FIRST_OF_PAGE, ICON_STRIP, e2e.BOX_AREA, what="the icon in box and strip")
    s.wait_label("not saved")
    press(s, FAINT_BLUE, TYPE_LIST, e2e.BOX_AREA, what="box type Faint Blue")
    press(s, STAFF, TYPE_LIST, e2e.BOX_AREA, what="box type Staff")
    press(s, TOP, LOCATION_LIST, what="location Top")
    # The first step inserts a sound code that the renderer must read back
    # before the second step can rewrite it: the name shown proves it did.
    press(s, SOUND_FORWARD, SOUND_NAME, what="sound 0")
    press(s, SOUND_FORWARD, SOUND_NAME, what="sound 1")


def drag(s, start, end, pressed_shows):
    """Press at start, wait until a pass has drawn the box with the press
    (pressed_shows), move to end and wait for the violet selection, release
    and wait until a pass shows it kept."""
    s.move(*start)
    s.xdotool("mousedown", "1")
    s.wait_for(lambda: pressed_shows(s.shot()), "the press at %s" % (start,))
    s.move(*end)
    s.wait_for(lambda: e2e.violet_pixels(s.shot()), "the violet selection")
    s.xdotool("mouseup", "1")
    s.wait_for(lambda: e2e.violet_pixels(s.shot()), "the selection after the release")


def red_pixels(shot, area=e2e.BOX_AREA):
    return sum(1 for _, _, (r, g, b) in shot.pixels(area) if r > 200 and g < 60 and b < 60)


def colour_and_face(s):
    """Swatch 1 over the selection, then the face glyph at the cursor."""
    s.click(SWATCH_RED)
    s.wait_for(lambda: red_pixels(s.shot()) > 20, "the selection drawn in red")
    s.wait_label("not saved")
    press(s, FACE_GLYPH, e2e.BOX_AREA, what="the face glyph")


def one_result(shot, empty):
    """One label listed: the first place shows one, the second place still
    looks as it did with no list (`empty`: both places before any search)."""
    first, second = empty
    check(not looks_same(shot.crop(FIRST_LABEL), first), "no label at the first result place")
    check(looks_same(shot.crop(SECOND_LABEL), second), "a second result is listed")


def empty_list(s):
    shot = s.shot()
    return shot.crop(FIRST_LABEL), shot.crop(SECOND_LABEL)


def reference_ids(s, count):
    """The message id line of the first `count` records, taken by stepping
    with the next-message arrow and back again to the first."""
    ids = [s.area(e2e.ID_AREA)]
    for _ in range(count - 1):
        s.go(e2e.NEXT_MESSAGE, e2e.ID_AREA, e2e.BOX_AREA)
        ids.append(s.area(e2e.ID_AREA))
    for _ in range(count - 1):
        s.go(e2e.PREVIOUS_MESSAGE, e2e.ID_AREA, e2e.BOX_AREA)
    wait_area(s, e2e.ID_AREA, ids[0], "the first message again")
    return ids


def search_for(s, text):
    """Opens the field (which empties it), types, presses "Search!" and waits
    until the result list has changed."""
    row = s.area(SEARCH_ROW)
    s.click(e2e.SEARCH_FIELD)
    s.wait_change(SEARCH_ROW, row, "the emptied search field")
    row = s.area(SEARCH_ROW)
    s.type(text)
    s.wait_change(SEARCH_ROW, row, "the typed search text")
    press(s, SEARCH_GO, RESULTS, what="the results of %r" % text)

#-----------------------------------------------------------------------------
# Scenarios
#-----------------------------------------------------------------------------

SCENARIOS = {}


def scenario(fn):
    SCENARIOS[fn.__name__] = fn
    return fn


# Icon, box type, position and sound set in the panel and committed with a
# click on "Not Saved": the header carries type 3, position 0x11 and icon
# 0x02, the box opens with sound 1 (0x3880) in front of "Hello", and the
# press on Faint Blue left 4 in the high nibble of the record's box_style.
@scenario
def box_options_commit(args, folder):
    _, s = fixture_session(args, folder)
    with s:
        box_options_presses(s)
        s.commit()
        s.quit("escape")
    e2e.expect_files(folder, files(
        "10 00 40 00 07 00 00 00  10 01 00 00 07 00 00 18  FF FF 00 00 07 00 00 30",
        "03 11 02 00 00 00 00 FF FF FF FF 1E 38 80 48 65 6C 6C 6F BF "
        + REST_AFTER_GROWTH_BY_3))


# The same settings left by the next-message arrow are dropped, but the
# box_style nibble was written into the table at the press and stays.
@scenario
def box_options_dropped_by_navigation(args, folder):
    f, s = fixture_session(args, folder)
    with s:
        box_options_presses(s)
        s.go(e2e.NEXT_MESSAGE, e2e.ID_AREA, e2e.BOX_AREA)
        s.wait_label("saved")
        s.quit("button")
    f.table[2] = 0x40
    e2e.expect_files(folder, f)


def text_options(args, folder, forward):
    """Drags over "Hello" one way or the other, colours it red and inserts
    the face glyph at the cursor. The press puts the cursor on the character
    pressed: 0 for the drag from H, 4 for the drag from o. The swatch leaves
    the cursor where it was, so after the 0x01 that went in front it stands
    one character earlier in the text."""
    _, s = fixture_session(args, folder)
    with s:
        open_panel(s, e2e.TEXT_BUTTON)
        plain = s.area(e2e.BOX_AREA)
        if forward:
            # A cursor at 0 is not drawn, so a press on H shows nothing:
            # move the cursor to 1 first and wait for the press to take it
            # back, which proves a pass drew the box under the press before
            # the pointer moves on.
            s.key("Right")
            s.wait_change(e2e.BOX_AREA, plain, "the cursor after H")
            drag(s, ON_H, ON_O, lambda shot: looks_same(shot.crop(e2e.BOX_AREA), plain))
        else:
            drag(s, ON_O, ON_H, lambda shot: not looks_same(shot.crop(e2e.BOX_AREA), plain))
        shot = s.shot()
        xs = [x for x, _ in e2e.violet_pixels(shot)]
        check(min(xs) <= 84 and max(xs) >= 105, "the selection does not span Hello: x %d-%d"
              % (min(xs), max(xs)))
        colour_and_face(s)
        s.commit()
        s.quit("close")
    box = ("16 01 48 65 6C 6C 6F 00 BF" if forward      # face, red Hello, colour 0
           else "01 48 65 6C 16 6C 6F 00 BF")           # the face inside: cursor 4
    e2e.expect_files(folder, files(
        "10 00 00 00 07 00 00 00  10 01 00 00 07 00 00 18  FF FF 00 00 07 00 00 30",
        HEADER + " " + box + " " + REST_AFTER_GROWTH_BY_3))


@scenario
def text_options_drag_forward(args, folder):
    text_options(args, folder, forward=True)


@scenario
def text_options_drag_backward(args, folder):
    text_options(args, folder, forward=False)


def search_and_open(args, folder, edit_first):
    """Searches for "treasure" in lower case: the field then holds it in
    capitals (the same picture as typing them), one label is listed (record
    offset 8, at the first place), and a press on it shows message 1001.
    With edit_first, an uncommitted edit of message 1000 is dropped by it."""
    f, s = fixture_session(args, folder)
    with s:
        ids = reference_ids(s, 2)
        if edit_first:
            s.type_edit("X")
        open_panel(s, e2e.SEARCH_BUTTON)
        empty = empty_list(s)
        search_for(s, "treasure")
        shot = s.shot()
        one_result(shot, empty)
        folded = shot.crop(SEARCH_ROW)
        # The same field typed in capitals must look the same.
        s.click(e2e.SEARCH_FIELD)
        s.wait_change(SEARCH_ROW, folded, "the emptied search field")
        s.type("TREASURE")
        wait_area(s, SEARCH_ROW, folded, "the field reading TREASURE")
        # The list was kept; its label opens message 1001, and the label
        # turns yellow as the current record.
        label = s.area(FIRST_LABEL)
        s.click(FIRST_RESULT)
        wait_area(s, e2e.ID_AREA, ids[1], "Message ID: 1001")
        s.wait_change(FIRST_LABEL, label, "the label of the current record")
        s.wait_label("saved")
        s.quit("escape")
    e2e.expect_files(folder, f)


@scenario
def search_opens_result(args, folder):
    search_and_open(args, folder, edit_first=False)


@scenario
def search_result_drops_edit(args, folder):
    search_and_open(args, folder, edit_first=True)


# Twenty characters of the alphabet in one message and the same with X in
# place of the last in the next: which of them a search lists, opened by a
# press on its label, tells what the field held.
LIMIT_MESSAGES = [
    (0x2000, b"Start\xBF"),
    (0x2001, b"abcdefghijklmnopqrst\xBF"),
    (0x2002, b"abcdefghijklmnopqrsX\xBF"),
    (0xFFFF, b"abcdefghijklmnopqrst\xBF"),  # the terminator: never searched
]


def start_drawn(shot):
    """The white "S" of "Start"."""
    return sum(1 for _, _, p in shot.pixels((81, 210, 88, 225)) if min(p) > 200) >= 5


# Backspace on the empty field does nothing and the 21st character is
# ignored: the 20 typed before it find the message that holds them. One
# Backspace then leaves 19, and an "x" makes the text of the next message.
@scenario
def search_field_limit(args, folder):
    f = e2e.build(LIMIT_MESSAGES)
    e2e.write_files(folder, f)
    with Session(args, folder, ready=start_drawn) as s:
        ids = reference_ids(s, 3)
        open_panel(s, e2e.SEARCH_BUTTON)
        empty = empty_list(s)
        row = s.area(SEARCH_ROW)
        s.click(e2e.SEARCH_FIELD)
        s.wait_change(SEARCH_ROW, row, "the emptied search field")
        s.key("BackSpace")
        row = s.area(SEARCH_ROW)
        s.type("abcdefghijklmnopqrstz")
        s.wait_change(SEARCH_ROW, row, "the typed search text")
        press(s, SEARCH_GO, RESULTS, what="the results of 20 letters")
        shot = s.shot()
        one_result(shot, empty)     # not the terminator's message
        twenty = shot.crop(SEARCH_ROW)
        s.click(FIRST_RESULT)
        wait_area(s, e2e.ID_AREA, ids[1], "Message ID: 2001")

        s.key("BackSpace")
        s.wait_change(SEARCH_ROW, twenty, "the field after Backspace")
        row = s.area(SEARCH_ROW)
        s.type("x")
        s.wait_change(SEARCH_ROW, row, "the field with x")
        press(s, SEARCH_GO, RESULTS, what="the results of 19 letters and x")
        one_result(s.shot(), empty)
        s.click(FIRST_RESULT)
        wait_area(s, e2e.ID_AREA, ids[2], "Message ID: 2002")
        s.quit("escape")
    e2e.expect_files(folder, f)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(e2e.main(SCENARIOS, __doc__.splitlines()[0]))
