#!/usr/bin/env python3
"""End-to-end scenarios of getting around: Page Up and Page Down, the cursor
keys, the go-to field, a folder on the command line and the scaled window.

Each scenario drives the real program in its own Xvfb with xdotool and
checks the files it writes at quit byte for byte, as run_e2e.py does; the
scaled ones also compare what the window shows with the same session at 1x.
The Xvfb session, the waits, the screenshots and the file checks are
run_e2e.py's; this file adds the scenarios.

Usage: nav_e2e.py --inkwright PATH --xclose PATH [--gen-sample PATH] --scenario NAME | --list
"""

import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import panels_e2e as panels  # noqa: E402
import run_e2e as e2e  # noqa: E402
from run_e2e import HEADER_SIZE, Session, check, commit_model, text_start  # noqa: E402

# A screen on which the wide window fits at 2x (1600 x 680) but not at 3x:
# the editor's own choice there is 2.
LARGE_SCREEN = "2048x1024x24"


def cyan_pixels(shot, area=e2e.ID_AREA):
    return sum(1 for _, _, (r, g, b) in shot.pixels(area) if r < 80 and g > 180 and b > 180)


def red_pixels(shot, area=e2e.ID_AREA):
    return sum(1 for _, _, (r, g, b) in shot.pixels(area) if r > 180 and g < 80 and b < 80)


def key_go(s, name, *areas):
    """Presses a key that moves to another message and waits until the
    reload shows in every area given, like Session.go for the arrows."""
    shot = s.shot()
    before = [shot.crop(a) for a in areas]
    s.key(name)
    s.wait_for(lambda: all(s.shot().crop(a) != b for a, b in zip(areas, before)),
               "the reload after %s" % name)


def go_to(s, digits):
    """Ctrl+G, then the digits; waits until the field shows them in cyan."""
    before = s.area(e2e.ID_AREA)
    s.key("ctrl+g")
    s.wait_for(lambda: cyan_pixels(s.shot()) > 0, "the go-to field")
    s.wait_change(e2e.ID_AREA, before, "the go-to field")
    shown = s.area(e2e.ID_AREA)
    s.type(digits)
    s.wait_change(e2e.ID_AREA, shown, "the typed digits")


SCENARIOS = {}


def scenario(fn):
    SCENARIOS[fn.__name__] = fn
    return fn


# Page Down leaves typed text behind like the next-message arrow; Page Up
# from the first record shows the last, Page Down from there the first. The
# edits committed on each show where the keys went (Home puts the cursor at
# the start of the box; it then stays at 1 behind the "P").
@scenario
def page_keys_wrap_like_the_arrows(args, folder):
    files, s = e2e.fixture_session(args, folder)
    with s:
        s.type_edit("Lost")
        key_go(s, "Next", e2e.ID_AREA, e2e.BOX_AREA)
        s.wait_label("saved")
        key_go(s, "Prior", e2e.ID_AREA, e2e.BOX_AREA)
        key_go(s, "Prior", e2e.ID_AREA, e2e.BOX_AREA)
        s.key("Home")
        s.type_edit("P")
        s.commit()
        key_go(s, "Next", e2e.ID_AREA, e2e.BOX_AREA)
        s.type_edit("N")
        s.commit()
        s.quit("escape")
    want = commit_model(files, 3, text_start(files, 3), 4, b"PEnd\xBF")
    want = commit_model(want, 0, HEADER_SIZE, 10, b"ANlpha one\x10")
    e2e.expect_files(folder, want)


# Ctrl+G to 0102 shows that message; an edit there is committed into it. An
# id that no record has gets the red notice and goes nowhere; Escape closes
# the field and the program keeps running (Page Down still works).
@scenario
def go_to_a_message_id(args, folder):
    files, s = e2e.fixture_session(args, folder)
    with s:
        go_to(s, "102")
        box = s.area(e2e.BOX_AREA)
        s.key("Return")
        s.wait_change(e2e.BOX_AREA, box, "message 0102's text")
        s.wait_for(lambda: cyan_pixels(s.shot()) == 0, "the message id line again")
        s.type_edit("G")
        s.commit()

        go_to(s, "beef")
        box = s.area(e2e.BOX_AREA)
        s.key("Return")
        s.wait_for(lambda: red_pixels(s.shot()) > 20, "the notice that there is no such id")
        check(s.area(e2e.BOX_AREA) == box, "a missing id changed the box")
        field = s.area(e2e.ID_AREA)
        s.key("Escape")
        s.wait_change(e2e.ID_AREA, field, "the field closed")
        shot = s.shot()
        check(red_pixels(shot) == 0 and cyan_pixels(shot) == 0, "the field is still shown")
        check(s.app.poll() is None, "Escape in the go-to field ended the program")
        key_go(s, "Next", e2e.ID_AREA, e2e.BOX_AREA)
        check(s.app.poll() is None, "the program ended")
        s.quit("button")
    e2e.expect_files(folder, commit_model(files, 2, text_start(files, 2), 15, b"GThird\x11line two\xBF"))


# Up, Down, Home and End with the real font's widths, on "Third" NL "line
# two": End goes in front of the 0xBF; Up from there (x 52) lands behind
# "Third" (x 29, the nearest on that line); after "U" and Home and "H", Down
# from behind the H (x 9) lands behind "li" (x 6; "lin" ends at 13).
@scenario
def cursor_keys_by_the_drawn_widths(args, folder):
    files, s = e2e.fixture_session(args, folder)
    with s:
        go_to(s, "0102")
        box = s.area(e2e.BOX_AREA)
        s.key("Return")
        s.wait_change(e2e.BOX_AREA, box, "message 0102's text")
        s.key("End", "Up")
        s.type("U")
        s.key("Home")
        s.type("H")
        s.key("Down")
        s.type_edit("D")
        s.commit()
        s.quit("close")
    e2e.expect_files(folder, commit_model(files, 2, text_start(files, 2), 15, b"HThirdU\x11liDne two\xBF"))


# Started from another folder with the message files' folder as its
# argument (a relative path): the edit is committed into that folder's
# files, and the folder it was started in stays empty.
@scenario
def folder_argument_edits_there(args, folder):
    files = e2e.build(e2e.FIXTURE)
    e2e.write_files(folder, files)
    elsewhere = os.path.join(folder, "..", "elsewhere")
    os.mkdir(elsewhere)
    with Session(args, folder, ready=e2e.alpha_drawn, cwd=elsewhere, app_args=["../folder"]) as s:
        s.type_edit("D")
        s.commit()
        s.quit("escape")
    e2e.expect_files(folder, commit_model(files, 0, HEADER_SIZE, 10, b"DAlpha one\x10"))
    check(os.listdir(elsewhere) == [], "files in the starting folder: %s" % os.listdir(elsewhere))


# An empty folder given on the command line gets the default files while the
# editor runs, and loses them again at quit, as if the editor had been
# started in it.
@scenario
def folder_argument_defaults_there(args, folder):
    elsewhere = os.path.join(folder, "..", "elsewhere")
    os.mkdir(elsewhere)
    with Session(args, folder, cwd=elsewhere, app_args=[os.path.abspath(folder)]) as s:
        check(sorted(os.listdir(folder)) == ["mm_message_data_static", "mm_table"],
              "default files while running: %s" % os.listdir(folder))
        check(os.listdir(elsewhere) == [], "files in the starting folder: %s" % os.listdir(elsewhere))
        s.quit("close")
    check(os.listdir(folder) == [], "left behind: %s" % os.listdir(folder))


def text_options_session(args, folder, scale):
    """The Text Options session of panels_e2e (a drag over "Hello", red,
    the face) at a scale; returns the window as it stood after the commit."""
    panels_fixture = panels.fixture()
    e2e.write_files(folder, panels_fixture)
    with Session(args, folder, ready=panels.hello_drawn, scale=scale, screen=LARGE_SCREEN) as s:
        panels.open_panel(s, e2e.TEXT_BUTTON)
        plain = s.area(e2e.BOX_AREA)
        s.key("Right")
        s.wait_change(e2e.BOX_AREA, plain, "the cursor after H")
        panels.drag(s, panels.ON_H, panels.ON_O, lambda shot: panels.looks_same(shot.crop(e2e.BOX_AREA), plain))
        panels.colour_and_face(s)
        s.commit()
        # Two captures a pass or more apart that agree: nothing is left to
        # draw.
        first = s.raw_shot()
        s.wait_for(lambda: s.raw_shot().rgb == first.rgb, "a settled window")
        window = s.raw_shot()
        s.quit("close")
    return window


# The same session at 1x and at 2x: every press lands on the same place of
# the picture, so the files are byte for byte the same (and the ones the
# panel scenarios expect), and the 2x window is the 1x one with every pixel
# doubled.
@scenario
def scale_two_is_scale_one_enlarged(args, folder):
    folders = {}
    windows = {}
    for scale in (1, 2):
        folders[scale] = os.path.join(folder, "at-%dx" % scale)
        os.mkdir(folders[scale])
        windows[scale] = text_options_session(args, folders[scale], scale)
    one, two = e2e.read_files(folders[1]), e2e.read_files(folders[2])
    check(one.table == two.table and one.data == two.data, "the files differ between 1x and 2x")
    e2e.expect_files(folders[1], panels.files(
        "10 00 00 00 07 00 00 00  10 01 00 00 07 00 00 18  FF FF 00 00 07 00 00 30",
        panels.HEADER + " 16 01 48 65 6C 6C 6F 00 BF " + panels.REST_AFTER_GROWTH_BY_3))
    check((windows[1].width, windows[1].height) == (800, 340), "1x window %dx%d"
          % (windows[1].width, windows[1].height))
    check((windows[2].width, windows[2].height) == (1600, 680), "2x window %dx%d"
          % (windows[2].width, windows[2].height))
    if windows[2].rgb != windows[1].enlarged(2).rgb:
        windows[1].save_png(os.path.join(folder, "..", "window-1x.png"))
        windows[2].save_png(os.path.join(folder, "..", "window-2x.png"))
        raise e2e.Failure("the 2x window is not the 1x window enlarged (both kept beside the folder)")


def window_size(s):
    out = subprocess.run(["xdotool", "getwindowgeometry", s.window], env=s.env, capture_output=True,
                         text=True, check=True).stdout
    size = [line.split()[1] for line in out.splitlines() if "Geometry:" in line][0]
    return tuple(int(v) for v in size.split("x"))


# Without a choice the scale is the largest at which the wide window stays
# within 90% of the screen: 2 on a 2048 x 1024 screen, where the narrow
# window is then 800 x 680 and the wide one 1600 x 680. --scale decides over
# INKWRIGHT_SCALE.
@scenario
def default_scale_follows_the_screen(args, folder):
    e2e.write_files(folder, e2e.build(e2e.FIXTURE))
    with Session(args, folder, ready=e2e.alpha_drawn, scale=None, expect_scale=2, screen=LARGE_SCREEN) as s:
        check(window_size(s) == (800, 680), "window %dx%d" % window_size(s))
        s.click(e2e.BOX_BUTTON)
        s.wait_width(800)
        check(window_size(s) == (1600, 680), "wide window %dx%d" % window_size(s))
        s.quit("button")
    with Session(args, folder, ready=e2e.alpha_drawn, scale=3, expect_scale=1, screen=LARGE_SCREEN,
                 app_args=["--scale", "1"]) as s:
        check(window_size(s) == (400, 340), "window %dx%d" % window_size(s))
        s.quit("button")


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(e2e.main(SCENARIOS, __doc__.splitlines()[0]))
