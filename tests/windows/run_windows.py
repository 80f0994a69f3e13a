#!/usr/bin/env python3
"""The Windows release run under Wine.

The zip that `make windows` packs is unpacked once; each scenario copies its
files into a folder of its own and runs the programs from there with
Debian's Wine, in the Wine prefix given (created on first use). The editor
opens a real X window on its own Xvfb display and is driven by xdotool
exactly as the Linux end-to-end tests drive the Linux build: run_e2e.py's
session, waits, screenshots and file checks, with the program started under
Wine instead.

What the Windows build is held to is the Linux build: the same session on
the same sample set must leave byte-identical files and show identical
screens, helper.exe must extract and inject exactly as the Linux helper
does, with rn64crc.exe started from beside it, and inktool.exe must write
what the Linux inktool writes for the same command line.

Each scenario is one function in the SCENARIOS table (the @scenario
decorator puts it there). A case for inktool.exe takes a Twins: one sample
set in two folders, a command line run in both, the files compared.

Usage:
  run_windows.py --zip ZIP --wineprefix DIR --inkwright PATH --xclose PATH
                 --gen-sample PATH --helper PATH --rn64crc PATH --inktool PATH
                 [--scenario NAME]
  run_windows.py --list

Needs Wine (wine64), Xvfb, xdotool, ImageMagick's `import` and gettext's
tools (msgen, msgfilter).
"""

import atexit
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import run_e2e as e2e  # noqa: E402
import panels_e2e as panels  # noqa: E402
from run_e2e import Failure, check  # noqa: E402

# Wine without its Mono and Gecko installers (nothing here needs .NET or a
# browser engine, and they would ask to be downloaded), and without its
# debug channels' chatter.
WINE_SETTINGS = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=", "WINEARCH": "win64"}
WINE_SECONDS = 300          # creating the prefix takes some 20 s, more on a busy machine
TOOL_SECONDS = 120          # one helper run (a 32 MiB ROM)

MESSAGE_FILES = ("mm_table", "mm_message_data_static")
REDIRECTED = ("stdout.txt", "stderr.txt")     # SDLmain's, beside the program

# In a big-endian N64 ROM image: the two header checksum words, and the word
# that holds where the message data starts.
CHECKSUM_WORDS = slice(0x10, 0x18)
DATA_START_WORD = slice(0x1A6D0, 0x1A6D4)

#-----------------------------------------------------------------------------
# The release and Wine
#-----------------------------------------------------------------------------

RELEASE = []    # the unpacked release's folder, once made


def release(args):
    """The zip's single top folder, unpacked into a scratch folder once."""
    if not RELEASE:
        scratch = tempfile.mkdtemp(prefix="inkwright-release-")
        atexit.register(shutil.rmtree, scratch, True)
        with zipfile.ZipFile(args.zip) as z:
            z.extractall(scratch)
        tops = os.listdir(scratch)
        check(len(tops) == 1, "the zip should hold one folder, not %s" % tops)
        RELEASE.append(os.path.join(scratch, tops[0]))
    return RELEASE[0]


def unpack_into(args, folder):
    """Copies the release's files into the folder; returns their names."""
    top = release(args)
    for name in os.listdir(top):
        source = os.path.join(top, name)
        if os.path.isdir(source):
            shutil.copytree(source, os.path.join(folder, name))
        else:
            shutil.copy2(source, folder)
    return sorted(os.listdir(top))


def plain_wine_env(args):
    env = {k: v for k, v in os.environ.items() if not k.startswith("SDL_")}
    env.update(WINE_SETTINGS, WINEPREFIX=os.path.abspath(args.wineprefix))
    return env


def stop_wine(args):
    """Ends the prefix's Wine server and every Windows process it still
    runs (all ours: the prefix is this test's), and waits for it."""
    env = plain_wine_env(args)
    subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env, timeout=WINE_SECONDS)


def prepare_wine(args):
    """Creates the prefix on its first use; no display is needed for it."""
    if os.path.exists(os.path.join(args.wineprefix, "system.reg")):
        return
    env = plain_wine_env(args)
    env.pop("DISPLAY", None)
    subprocess.run(["wineboot", "--init"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=WINE_SECONDS, check=True)
    stop_wine(args)


def wine_env(args, base=None, **extra):
    """The environment for a Windows program, in a prefix made ready: the
    Unix one (Wine passes it on) without the SDL settings meant for the Linux
    build, plus Wine's and the extra ones given."""
    prepare_wine(args)
    env = {k: v for k, v in (base or os.environ).items() if not k.startswith("SDL_")}
    env.update(WINE_SETTINGS, WINEPREFIX=os.path.abspath(args.wineprefix))
    env.update(extra)
    return env


class WineSession(e2e.Session):
    """run_e2e's session with Inkwright.exe started under Wine in the
    folder. SDL_STDIO_REDIRECT is passed on when given: "0" sends the
    program's output into the session's log instead of the .txt files."""

    def __init__(self, args, folder, redirect=None, ready=None):
        super().__init__(args, folder, ready)
        self.redirect = redirect

    def launch(self):
        extra = {"SDL_VIDEO_WINDOW_POS": "0,0"}
        if self.redirect is not None:
            extra["SDL_STDIO_REDIRECT"] = self.redirect
        return subprocess.Popen(["wine", "Inkwright.exe"], cwd=self.folder,
                                env=wine_env(self.args, self.env, **extra),
                                stdout=self.log, stderr=subprocess.STDOUT,
                                preexec_fn=e2e.die_with_us)

    def __exit__(self, *exc):
        if self.app and self.app.poll() is None:
            self.app.kill()
            self.app.wait()
        stop_wine(self.args)
        return super().__exit__(*exc)


def run_tool(args, folder, program, answers):
    """A console program of the release under Wine, its answers piped in."""
    done = subprocess.run(["wine", program], cwd=folder, input=answers.encode(),
                          env=wine_env(args), capture_output=True, timeout=TOOL_SECONDS)
    stop_wine(args)
    return done.returncode, done.stdout.decode(errors="replace")


def run_linux_helper(args, folder, answers):
    done = subprocess.run([os.path.abspath(args.helper)], cwd=folder, input=answers.encode(),
                          capture_output=True, timeout=TOOL_SECONDS)
    return done.returncode, done.stdout.decode(errors="replace")

#-----------------------------------------------------------------------------
# Scenarios
#-----------------------------------------------------------------------------

SCENARIOS = {}


def scenario(fn):
    SCENARIOS[fn.__name__] = fn
    return fn


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


def same_files(got_folder, want_folder, names, what):
    for name in names:
        got = read_bytes(os.path.join(got_folder, name))
        want = read_bytes(os.path.join(want_folder, name))
        if got != want:
            i = e2e.first_difference(got, want)
            raise Failure("%s: %s differs at byte %d (%d bytes, the Linux build's %d):\n"
                          "  Windows %s\n  Linux   %s"
                          % (what, name, i, len(got), len(want), got[max(0, i - 8):i + 24].hex(" "),
                             want[max(0, i - 8):i + 24].hex(" ")))


def same_screens(wine_shots, linux_shots):
    check(len(wine_shots) == len(linux_shots), "%d screens under Wine, %d on Linux"
          % (len(wine_shots), len(linux_shots)))
    for step, (w, l) in enumerate(zip(wine_shots, linux_shots)):
        check((w.width, w.height) == (l.width, l.height),
              "screen %d: %dx%d under Wine, %dx%d on Linux" % (step, w.width, w.height, l.width, l.height))
        if w.rgb != l.rgb:
            differ = [(x, y) for x, y, p in w.pixels((0, 0, w.width - 1, w.height - 1))
                      if p != l.pixel(x, y)]
            raise Failure("screen %d: %d pixels differ from the Linux build's, the first at %s"
                          % (step, len(differ), differ[0]))


def typed_commit_panel_delete(s):
    """The session both builds go through; returns the screens to compare.
    The sample's second message has several boxes: its first is edited,
    its second deleted."""
    shots = []
    s.go(e2e.NEXT_MESSAGE, e2e.ID_AREA, e2e.BOX_AREA)
    s.type_edit("Wine ok")
    s.key("BackSpace", "Return")
    s.commit()                                   # the click on "Not Saved"
    s.click(e2e.TEXT_BUTTON)
    s.wait_width(800)
    s.click(panels.FACE_GLYPH)                   # inserts 0x16 at the cursor
    s.wait_label("not saved")
    s.commit()
    shots.append(s.shot())
    s.go(e2e.LOWER_BOX_ARROW, e2e.BOX_AREA)
    before = s.area(e2e.BOX_AREA)
    s.click(e2e.DELETE_BOX)
    s.wait_change(e2e.BOX_AREA, before, "the first box after Delete Box")
    shots.append(s.shot())
    s.quit("button")
    return shots


# Inkwright.exe in a folder with a sample set, driven through typing, a
# commit, the Text Options panel, Delete Box and the Quit button: the files
# it writes are those the Linux build writes for the same session, and the
# screens on the way are the same pixels (same images, same drawing).
@scenario
def session_matches_linux(args, folder):
    linux = os.path.join(folder, "..", "linux")
    os.mkdir(linux)
    subprocess.run([args.gen_sample, "--entries", "40", "--out", linux, "--quiet"], check=True)
    original = [read_bytes(os.path.join(linux, n)) for n in MESSAGE_FILES]
    for name in MESSAGE_FILES:
        shutil.copy2(os.path.join(linux, name), folder)
    unpack_into(args, folder)

    with e2e.Session(args, linux) as s:
        linux_shots = typed_commit_panel_delete(s)
    with WineSession(args, folder, redirect="0") as s:
        wine_shots = typed_commit_panel_delete(s)

    data = read_bytes(os.path.join(folder, "mm_message_data_static"))
    check(b"Wine o\x11\x16" in data, "the typed text and the face are not in the saved data")
    check(read_bytes(os.path.join(folder, "mm_table")) != original[0],
          "the table is unchanged: Delete Box should have moved the later messages")
    same_files(folder, linux, MESSAGE_FILES, "after the session")
    same_screens(wine_shots, linux_shots)


# With no message files the editor shows the default message from files it
# creates; at exit it removes them again, and SDL removes its empty
# stdout.txt and stderr.txt, so the folder holds the release and no more.
@scenario
def empty_folder_stays_empty(args, folder):
    release_names = unpack_into(args, folder)
    with WineSession(args, folder) as s:
        running = sorted(os.listdir(folder))
        want = sorted(release_names + list(MESSAGE_FILES) + list(REDIRECTED))
        check(running == want, "while running: %s, expected %s" % (running, want))
        s.quit("close")
    check(sorted(os.listdir(folder)) == release_names,
          "after exit: %s" % sorted(set(os.listdir(folder)) - set(release_names)))


# What the editor prints goes to stderr.txt beside Inkwright.exe (SDLmain's
# redirection), or to the real standard error with SDL_STDIO_REDIRECT=0.
# A video driver that does not exist is a start-up failure that prints.
@scenario
def startup_failure_goes_to_stderr_txt(args, folder):
    unpack_into(args, folder)
    for redirect, in_file in ((None, True), ("0", False)):
        extra = {"SDL_VIDEODRIVER": "none_such"}
        if redirect is not None:
            extra["SDL_STDIO_REDIRECT"] = redirect
        done = subprocess.run(["wine", "Inkwright.exe"], cwd=folder, env=wine_env(args, **extra),
                              capture_output=True, timeout=WINE_SECONDS)
        stop_wine(args)
        check(done.returncode == 1, "exit code %d, expected 1" % done.returncode)
        stderr_txt = os.path.join(folder, "stderr.txt")
        printed = read_bytes(stderr_txt).decode(errors="replace") if in_file else done.stderr.decode(errors="replace")
        check("Inkwright: cannot initialise SDL" in printed,
              "SDL_STDIO_REDIRECT=%s: the failure is not in %s: %r"
              % (redirect, "stderr.txt" if in_file else "standard error", printed))
        check(os.path.exists(stderr_txt) == in_file,
              "SDL_STDIO_REDIRECT=%s: stderr.txt %s" % (redirect, "missing" if in_file else "written"))
        check(not any(os.path.exists(os.path.join(folder, n)) for n in MESSAGE_FILES),
              "default message files left behind")
        if in_file:
            os.remove(stderr_txt)


# helper.exe with piped answers extracts from a synthetic ROM exactly what
# the Linux helper extracts, and injects an edit exactly as it does,
# starting rn64crc.exe from beside itself; the stored checksum words are
# zeroed first, so only that run can have put them back. Without
# rn64crc.exe beside it, helper says so and the words stay zero.
@scenario
def helper_extracts_and_injects(args, folder):
    linux = os.path.join(folder, "..", "linux")
    os.mkdir(linux)
    unpack_into(args, folder)
    rom = os.path.join(folder, "game.z64")
    subprocess.run([args.gen_sample, "--entries", "300", "--out", os.path.join(folder, "..", "sample"),
                    "--rom", rom, "--quiet"], check=True)
    shutil.copy2(rom, linux)

    rc, out = run_tool(args, folder, "helper.exe", "2 game.z64\n")
    check(rc == 0 and "The files were successfully extracted!" in out,
          "extract: exit %d, output:\n%s" % (rc, out))
    rc, out = run_linux_helper(args, linux, "2 game.z64\n")
    check(rc == 0, "Linux extract: exit %d, output:\n%s" % (rc, out))
    same_files(folder, linux, MESSAGE_FILES, "extracted")

    # An edit to inject: the first message's first letter.
    data = bytearray(read_bytes(os.path.join(folder, "mm_message_data_static")))
    data[e2e.HEADER_SIZE] ^= 0x20
    for where in (folder, linux):
        write_bytes(os.path.join(where, "mm_message_data_static"), data)

    for beside in (True, False):
        for where in (folder, linux):
            image = bytearray(read_bytes(os.path.join(where, "game.z64")))
            image[CHECKSUM_WORDS] = bytes(8)
            write_bytes(os.path.join(where, "game.z64"), image)
        if not beside:
            os.remove(os.path.join(folder, "rn64crc.exe"))
        rc, out = run_tool(args, folder, "helper.exe", "1 game.z64\n")
        check(rc == 0 and "The files were successfully injected!" in out,
              "inject: exit %d, output:\n%s" % (rc, out))
        image = read_bytes(rom)
        start = int.from_bytes(image[DATA_START_WORD], "big")
        check(image[start:start + len(data)] == data, "the edited data is not in the ROM")
        verify = subprocess.run([os.path.abspath(args.rn64crc), rom], capture_output=True, text=True)
        if beside:
            check(verify.returncode == 0, "the checksums were not updated: %s" % verify.stdout)
            rc, out = run_linux_helper(args, linux, "1 game.z64\n")
            check(rc == 0, "Linux inject: exit %d, output:\n%s" % (rc, out))
            same_files(folder, linux, ["game.z64"], "injected")
        else:
            # helper writes the checksums itself; rn64crc.exe only checks them over.
            check("rn64crc could not be started; the checksums helper wrote were not checked!" in out,
                  "no word of the missing rn64crc.exe:\n%s" % out)
            check(verify.returncode == 0, "helper did not write the checksums: %s" % verify.stdout)

# The folder a Windows user unpacks: README.txt is written for Windows
# (CR LF line ends only, opening with the Windows part, which names every
# program in the folder, before the full guide), and licences\ holds the
# licence of every library linked in, gettext's among them (GPL 3). Every
# program carries the manifest that asks for UTF-8 as its code page,
# Inkwright.exe too.
@scenario
def release_folder_for_windows_users(args, folder):
    names = unpack_into(args, folder)
    readme = read_bytes(os.path.join(folder, "README.txt"))
    check(b"\n" not in readme.replace(b"\r\n", b""), "README.txt has a line end that is not CR LF")
    text = readme.decode("utf-8").replace("\r\n", "\n")
    windows_part, rule, guide = text.partition("The full guide (README.md)")
    check(rule and guide.lstrip("=\n").startswith("# Inkwright"),
          "README.txt does not hold the full guide after its Windows part")
    for program in [n for n in names if n.endswith(".exe")]:
        check(program in windows_part, "README.txt's Windows part does not name %s" % program)
    check("make run" not in windows_part, "README.txt's Windows part tells Windows users to run make")
    for program in ("Inkwright.exe", "helper.exe", "rn64crc.exe", "inktool.exe"):
        check(b"<activeCodePage" in read_bytes(os.path.join(folder, program))
              and b">UTF-8</activeCodePage>" in read_bytes(os.path.join(folder, program)),
              "%s carries no manifest asking for UTF-8" % program)
    licences = os.path.join(folder, "licences")
    for library, text in (("gettext", "GNU GENERAL PUBLIC LICENSE"), ("SDL", "GNU LESSER GENERAL PUBLIC"),
                          ("libpng", "PNG Reference Library"), ("zlib", "zlib"),
                          ("expat", "Permission is hereby granted")):
        where = os.path.join(licences, library)
        check(os.path.isdir(where), "licences\\%s is missing: %s" % (library, sorted(os.listdir(licences))))
        texts = b"".join(read_bytes(os.path.join(where, n)) for n in os.listdir(where))
        check(text.encode() in texts, "licences\\%s does not hold %r" % (library, text))

#-----------------------------------------------------------------------------
# inktool.exe beside the Linux inktool
#-----------------------------------------------------------------------------


def console_text(done):
    """A console program's standard output and error as text with Unix line
    ends: a Windows program's text-mode streams end lines with CR LF."""
    return (done.stdout.decode(errors="replace").replace("\r\n", "\n"),
            done.stderr.decode(errors="replace").replace("\r\n", "\n"))


class Twins:
    """One sample message set in two folders: the case's own, holding the
    unpacked release, where inktool.exe runs under Wine, and a sibling
    where the Linux build's inktool runs. Used as a context manager, which
    ends Wine's processes at the end of the case."""

    def __init__(self, args, folder, entries=200):
        self.args = args
        self.windows = folder
        self.linux = os.path.join(folder, "..", "linux")
        os.mkdir(self.linux)
        unpack_into(args, folder)
        subprocess.run([args.gen_sample, "--entries", str(entries), "--out", self.linux, "--quiet"], check=True)
        for name in MESSAGE_FILES:
            shutil.copy2(os.path.join(self.linux, name), folder)
        self.original = {n: read_bytes(os.path.join(folder, n)) for n in MESSAGE_FILES}

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        stop_wine(self.args)
        return False

    def inktool(self, *argv, status=0, paths=()):
        """Runs `inktool ARGV` in both folders; both must end with the exit
        status given and print the same. Returns what they printed
        (standard output, standard error). PATHS are paths inktool makes
        and prints (such as OUTDIR/index.html): inktool.exe spells them
        with Windows' backslashes, the Linux inktool with slashes; a pair
        (Windows spelling, Linux spelling) says exactly how."""
        line = " ".join(argv)
        windows = subprocess.run(["wine", "inktool.exe", *argv], cwd=self.windows, env=wine_env(self.args),
                                 capture_output=True, timeout=TOOL_SECONDS)
        linux = subprocess.run([os.path.abspath(self.args.inktool), *argv], cwd=self.linux, capture_output=True,
                               timeout=TOOL_SECONDS)
        for side, done in (("inktool.exe", windows), ("Linux inktool", linux)):
            check(done.returncode == status, "%s %s: exit %d, expected %d; it printed:\n%s"
                  % (side, line, done.returncode, status, "".join(console_text(done))))
        printed = console_text(windows)
        for path in paths:
            # A pair gives inktool.exe's spelling and the Linux one.
            windows_path, linux_path = path if isinstance(path, tuple) else (path.replace("/", "\\"), path)
            printed = tuple(text.replace(windows_path, linux_path) for text in printed)
        check(printed == console_text(linux), "inktool %s: inktool.exe printed\n%s\nthe Linux inktool\n%s"
              % (line, "".join(printed), "".join(console_text(linux))))
        return printed

    def same(self, names, what):
        """The named files are byte for byte the same in both folders."""
        same_files(self.windows, self.linux, names, what)

    def put(self, name, data):
        """Writes the same file into both folders."""
        for where in (self.windows, self.linux):
            write_bytes(os.path.join(where, name), data)


def host_tool(argv, folder):
    done = subprocess.run(argv, cwd=folder, capture_output=True, timeout=TOOL_SECONDS)
    check(done.returncode == 0, "%s: exit %d\n%s" % (" ".join(argv), done.returncode, "".join(console_text(done))))


# Uppercases a message's ASCII letters outside its {tags}, so every
# translation differs from its source and stays valid: msgfilter runs it
# on each msgstr (in the C locale, which leaves other letters alone: an
# uppercase one may be missing from the game's font).
UPPERCASE_OUTSIDE_TAGS = ["env", "LC_ALL=C", "sed", "-E", r"s/([^{}]*)(\{[^{}]*\}|$)/\U\1\E\2/g"]


# inktool.exe's --help names the same commands with the same words as the
# Linux inktool's, po-export, po-import, patch, apply, patch-info and
# preview among them: the release is not a build that left the PO, patch or
# preview commands out.
@scenario
def inktool_help_matches_linux(args, folder):
    with Twins(args, folder, entries=4) as t:
        out, _ = t.inktool("--help")
        for command in ("po-export [-o FILE]", "po-import FILE", "patch ORIGINAL MODIFIED -o OUT.bps",
                        "apply PATCH ROM -o OUT", "patch-info PATCH", "preview -o OUTDIR",
                        "xliff-export [-o FILE]", "xliff-import FILE", "font -o FILE.ttf"):
            check("\n  %s" % command in out, "no %s in inktool.exe --help:\n%s" % (command, out))
        # --version ends naming the program that answered: under Wine the
        # release's inktool.exe, on Wine's drive for the root folder.
        exe = "Z:" + os.path.realpath(os.path.join(t.windows, "inktool.exe")).replace("/", "\\")
        t.inktool("--version", paths=[(exe, os.path.realpath(args.inktool))])


# The PO route on Windows: inktool.exe exports the same PO file as the
# Linux inktool; gettext's own tools on the Linux side read it and fill in a
# translation (msgen, then msgfilter to change every text); inktool.exe
# imports it into the same two files as the Linux inktool does, and reads
# the file with Windows line ends (as Notepad saves it) the same way.
@scenario
def po_round_trip_matches_linux(args, folder):
    with Twins(args, folder) as t:
        t.inktool("po-export", "-o", "game.po")
        t.same(["game.po"], "po-export")
        host_tool(["msgen", "game.po", "-o", "en.po"], t.windows)
        host_tool(["msgfilter", "--keep-header", "-i", "en.po", "-o", "upper.po", *UPPERCASE_OUTSIDE_TAGS], t.windows)
        translated = read_bytes(os.path.join(t.windows, "upper.po"))
        t.put("upper.po", translated)
        t.put("crlf.po", translated.replace(b"\n", b"\r\n"))

        out, _ = t.inktool("po-import", "upper.po")
        check(" 0 of " not in out, "po-import changed nothing: %s" % out)
        t.same(MESSAGE_FILES, "po-import")
        imported = {n: read_bytes(os.path.join(t.windows, n)) for n in MESSAGE_FILES}
        check(imported["mm_message_data_static"] != t.original["mm_message_data_static"],
              "the imported data is the original")

        t.inktool("po-export", "-o", "again.po")
        t.same(["again.po"], "po-export after the import")

        t.put("mm_table", t.original["mm_table"])
        t.put("mm_message_data_static", t.original["mm_message_data_static"])
        t.inktool("po-import", "crlf.po")
        t.same(MESSAGE_FILES, "po-import of a PO file with CR LF line ends")
        for name in MESSAGE_FILES:
            check(read_bytes(os.path.join(t.windows, name)) == imported[name],
                  "%s: the CR LF file imports otherwise than the LF one" % name)

        # A translation with a tag the game does not know: the same report
        # on the same line of the file, with either line end, and nothing
        # written.
        header_end = translated.index(b"\n\n")
        at = translated.index(b'msgstr "', header_end) + len(b'msgstr "')
        bad = translated[:at] + b"{nosuchtag}" + translated[at:]
        for name, data in (("bad.po", bad), ("bad-crlf.po", bad.replace(b"\n", b"\r\n"))):
            t.put(name, data)
            _, err = t.inktool("po-import", name, status=1)
            check("unknown tag {nosuchtag}" in err and "nothing was written" in err,
                  "%s: no report of the unknown tag:\n%s" % (name, err))
            t.same(MESSAGE_FILES, "po-import of %s" % name)
            for message_file in MESSAGE_FILES:
                check(read_bytes(os.path.join(t.windows, message_file)) == imported[message_file],
                      "%s: %s was written" % (name, message_file))


# The translation platforms' route on Windows: inktool.exe writes the same
# XLIFF file and the same font as the Linux inktool, and the font is the
# one in the zip; an XLIFF file with every target set (by text edits here,
# as a platform's download would have them; with CR LF line ends too)
# imports into the same two files; a unit for an id the set lacks is the
# same FILE:LINE error on both, with nothing written.
@scenario
def xliff_and_font_match_linux(args, folder):
    with Twins(args, folder) as t:
        t.inktool("xliff-export", "-o", "game.xlf")
        t.same(["game.xlf"], "xliff-export")
        t.inktool("font", "-o", "game.ttf", paths=("game.ttf",))
        t.same(["game.ttf"], "font")
        check(read_bytes(os.path.join(t.windows, "game.ttf")) == read_bytes(os.path.join(t.windows, "Inkwright.ttf")),
              "inktool.exe font writes another font than the zip's Inkwright.ttf")

        exported = read_bytes(os.path.join(t.windows, "game.xlf")).decode("utf-8")
        translated = re.sub(r"<source>(.*?)</source>",
                            lambda m: "<source>%s</source>\n        <target state=\"translated\">%s</target>"
                            % (m.group(1), re.sub(r"([^{}&]*)(\{[^{}]*\}|&[#0-9a-z]+;|$)",
                                                  lambda n: n.group(1).upper() + n.group(2), m.group(1))),
                            exported, flags=re.S).encode("utf-8")
        t.put("upper.xlf", translated)
        t.put("crlf.xlf", translated.replace(b"\n", b"\r\n"))
        out, _ = t.inktool("xliff-import", "upper.xlf")
        check(" 0 of " not in out, "xliff-import changed nothing: %s" % out)
        t.same(MESSAGE_FILES, "xliff-import")
        imported = {n: read_bytes(os.path.join(t.windows, n)) for n in MESSAGE_FILES}
        t.put("mm_table", t.original["mm_table"])
        t.put("mm_message_data_static", t.original["mm_message_data_static"])
        t.inktool("xliff-import", "crlf.xlf")
        for name in MESSAGE_FILES:
            check(read_bytes(os.path.join(t.windows, name)) == imported[name],
                  "%s: the CR LF file imports otherwise than the LF one" % name)

        bad = translated.replace(b'<trans-unit id="', b'<trans-unit id="F00D" resname="F00D"><source>x</source>'
                                 b'<target state="final">x</target></trans-unit>\n      <trans-unit id="', 1)
        t.put("bad.xlf", bad)
        _, err = t.inktool("xliff-import", "bad.xlf", status=1)
        check("no message F00D in the message set" in err and "nothing was written" in err,
              "bad.xlf: no report of the unknown id:\n%s" % err)
        for name in MESSAGE_FILES:
            check(read_bytes(os.path.join(t.windows, name)) == imported[name], "bad.xlf: %s was written" % name)


# The proofreading sheet made on Windows: inktool.exe, drawing with SDL.dll's
# dummy driver and writing through its own static libpng and zlib (built
# from the same Debian sources as the Linux build's), writes the same PNG
# files, byte for byte, and the same index.html as the Linux inktool, for a
# set whose boxes carry icons, colours and a line wider than its box.
# A second run at another scale replaces every file of the first in place
# (a rename over an existing file, which Windows refuses by default) and
# leaves no temporary file behind. The set lies in a folder of the same name
# on both sides, since the sheet's title is that folder's name.
@scenario
def preview_matches_linux(args, folder):
    with Twins(args, folder, entries=6) as t:
        inktool = os.path.abspath(args.inktool)
        host_tool([inktool, "export", "-o", "set.txt"], t.linux)
        script = read_bytes(os.path.join(t.linux, "set.txt")).decode()
        check(any(line.startswith("type: ") and "icon: FE;" not in line for line in script.splitlines()),
              "no message of the sample has an icon:\n%s" % script)
        check("{red}" in script or "{green}" in script, "no message of the sample has a colour:\n%s" % script)
        lines = [n for n in script.splitlines() if n.startswith("| ") and "{" not in n]
        check(lines, "the sample has no plain line to widen:\n%s" % script)
        wide = script.replace(lines[0] + "\n", lines[0] + " and then it goes on well past the edge\n", 1)
        write_bytes(os.path.join(t.linux, "set.txt"), wide.encode())
        host_tool([inktool, "import", "set.txt"], t.linux)
        for where in (t.windows, t.linux):
            os.mkdir(os.path.join(where, "set"))
        for name in MESSAGE_FILES:
            t.put(os.path.join("set", name), read_bytes(os.path.join(t.linux, name)))

        for scale in ("1", "3"):
            out, _ = t.inktool("preview", "--dir", "set", "-o", "proof", "--scale", scale,
                               paths=["proof/index.html"])
            check("1 warnings" in out, "preview at scale %s does not report the wide line: %s" % (scale, out))
            names = sorted(os.listdir(os.path.join(t.linux, "proof")))
            check(sorted(os.listdir(os.path.join(t.windows, "proof"))) == names,
                  "inktool.exe's proof folder at scale %s holds %s, the Linux one %s"
                  % (scale, sorted(os.listdir(os.path.join(t.windows, "proof"))), names))
            pngs = [n for n in names if n.endswith(".png")]
            # The pictures, the sheet and the marker that says the folder is preview's.
            check(len(pngs) >= 6 and len(pngs) + 2 == len(names) and "index.html" in names
                  and ".inktool-preview" in names,
                  "unexpected files in the proof folder: %s" % names)
            t.same([os.path.join("proof", n) for n in names], "preview at scale %s" % scale)
            sheet = read_bytes(os.path.join(t.windows, "proof", "index.html")).decode()
            check("px wide, the box has room for" in sheet, "index.html does not warn of the wide line")


def release_rom_pair(args, folder):
    """A clean synthetic ROM and the same ROM after a translation team's
    work, both made with the Linux tools in FOLDER: the first message grown
    by a line, so the data behind it moves and the table's offsets change,
    injected with its checksums fixed. Returns (clean, modified)."""
    os.makedirs(os.path.join(folder, "set"))
    inktool = os.path.abspath(args.inktool)
    subprocess.run([args.gen_sample, "--entries", "300", "--out", os.path.join(folder, "sample"),
                    "--rom", "clean.z64", "--quiet"], cwd=folder, check=True)
    shutil.copy2(os.path.join(folder, "clean.z64"), os.path.join(folder, "game.z64"))
    for argv in (["extract", "game.z64", "--dir", "set"], ["export", "--dir", "set", "-o", "game.txt"]):
        host_tool([inktool, *argv], folder)
    script = read_bytes(os.path.join(folder, "game.txt"))
    grown = script.replace(b"\n\n[1] ", b"\n| and the ferry from Brindle waits.\n\n[1] ", 1)
    check(grown != script, "the script has no record 1 to grow the first message in front of")
    write_bytes(os.path.join(folder, "game.txt"), grown)
    for argv in (["import", "game.txt", "--dir", "set"], ["inject", "game.z64", "--dir", "set", "--allow-growth"]):
        host_tool([inktool, *argv], folder)
    clean, modified = (read_bytes(os.path.join(folder, n)) for n in ("clean.z64", "game.z64"))
    check(len(clean) == len(modified) and clean != modified, "the injection did not change the ROM")
    return clean, modified


def crc_hex(data):
    return "%08X" % zlib.crc32(data)


# A release patch made and applied on Windows: inktool.exe's patch of a
# clean ROM and its translated copy is the Linux inktool's byte for byte
# (metadata with spaces and letters beyond ASCII passed on the command
# line: stored in UTF-8 on both, not in Windows' ANSI code page), patch-info
# prints the same, and apply turns the clean ROM into the translated one
# exactly, also into a file named in Cyrillic, which no Western ANSI code
# page can spell. A ROM the patch is not for is refused with the same
# message and exit status on both, naming the CRC-32s (computed here), and
# leaves no file behind, not even a temporary one; an existing OUT is kept
# without --force and replaced with it.
@scenario
def patch_apply_matches_linux(args, folder):
    with Twins(args, folder, entries=4) as t:
        clean, modified = release_rom_pair(args, os.path.join(folder, "..", "roms"))
        t.put("clean.z64", clean)
        t.put("game.z64", modified)
        note = "Brindle tales v1.0 \u2014 caf\u00e9 edition"

        t.inktool("patch", "clean.z64", "game.z64", "-o", "game.bps", "--metadata", note)
        t.same(["game.bps"], "patch")
        patch = read_bytes(os.path.join(t.windows, "game.bps"))
        check(patch[:4] == b"BPS1" and len(patch) < 64 * 1024,
              "game.bps is no small BPS patch: %d bytes, starting %r" % (len(patch), patch[:4]))
        info, _ = t.inktool("patch-info", "game.bps")
        check("metadata: %s\n" % note in info, "patch-info does not show the metadata:\n%s" % info)
        actions = info.partition("actions: ")[2].splitlines()[0].split(", ")
        check(len(actions) == 4 and all(not a.startswith("0 ") for a in actions),
              "the pair should need every kind of action: %s" % actions)

        for out in ("out.z64", "\u043f\u0435\u0440\u0435\u0432\u043e\u0434.z64"):
            t.inktool("apply", "game.bps", "clean.z64", "-o", out)
            check(read_bytes(os.path.join(t.windows, out)) == modified,
                  "inktool.exe's apply to %s does not give the translated ROM" % out)
            t.same([out], "apply")

        swapped = bytearray(clean)
        swapped[0::2], swapped[1::2] = clean[1::2], clean[0::2]
        flipped = bytearray(clean)
        flipped[len(clean) // 2] ^= 0x01
        short = clean[:1 << 20]
        wanted = "this patch is for a ROM with CRC-32 %s (%d bytes); yours is " % (crc_hex(clean), len(clean))
        for rom, data, status, message in (
                ("other.z64", flipped, 17, wanted + crc_hex(flipped) + ": apply it to an unmodified copy of that ROM; "
                 "nothing was written"),
                ("short.z64", short, 17, wanted + "%s (%d bytes): " % (crc_hex(short), len(short))),
                ("game.z64", None, 18, "game.z64 is already patched: it is this patch's result (CRC-32 %s); "
                 "nothing was written" % crc_hex(modified)),
                ("clean.v64", swapped, 11, "convert it first with inktool to-z64 clean.v64 OUT.z64")):
            if data is not None:
                t.put(rom, bytes(data))
            before = sorted(os.listdir(t.windows)), sorted(os.listdir(t.linux))
            _, err = t.inktool("apply", "game.bps", rom, "-o", "refused.z64", status=status)
            check(message in err, "apply to %s: %r not in:\n%s" % (rom, message, err))
            check((sorted(os.listdir(t.windows)), sorted(os.listdir(t.linux))) == before,
                  "apply to %s left files behind: %s" % (rom, sorted(set(os.listdir(t.windows)) - set(before[0]))))

        t.put("out.z64", clean)
        _, err = t.inktool("apply", "game.bps", "clean.z64", "-o", "out.z64", status=2)
        check("out.z64 exists already; --force replaces it" in err, "apply over out.z64:\n%s" % err)
        check(read_bytes(os.path.join(t.windows, "out.z64")) == clean, "out.z64 was replaced without --force")
        t.inktool("apply", "game.bps", "clean.z64", "-o", "out.z64", "--force")
        check(read_bytes(os.path.join(t.windows, "out.z64")) == modified, "--force did not replace out.z64")
        t.same(["out.z64"], "apply --force")


# Every inktool command on a folder and files named beyond ASCII, in three
# scripts (a Spanish n with tilde, an e with acute, a CJK character):
# inktool.exe takes its command line from Windows' wide one and opens each
# name by its UTF-16 spelling, so under Wine (whose code page is no UTF-8)
# it finds, reads and writes the same files as the Linux inktool, byte for
# byte, and prints the same. Names it joins itself (FOLDER\mm_table) it
# spells with backslashes.
@scenario
def every_command_with_names_beyond_ascii(args, folder):
    with Twins(args, folder, entries=6) as t:
        clean, modified = release_rom_pair(args, os.path.join(folder, "..", "roms"))
        place = "carpeta \u00f1 \u00e9 \u66f8"
        for where in (t.windows, t.linux):
            os.mkdir(os.path.join(where, place))

        def at(name):
            return place + "/" + name

        joined = [at(n) for n in MESSAGE_FILES]
        rom = at("juego \u00f1.z64")
        t.put(rom, clean)
        t.inktool("extract", rom, "--dir", place, paths=joined)
        t.same(joined, "extract")
        # The sample ROM's full table repeats its terminating record, which
        # check counts as one problem (exit 1) on both.
        t.inktool("check", "--dir", place, "--rom", rom, status=1, paths=joined)

        script = at("gui\u00f3n \u66f8.txt")
        t.inktool("export", "--dir", place, "-o", script, paths=joined)
        t.same([script], "export")
        grown = read_bytes(os.path.join(t.linux, script)).replace(b"\n\n[1] ", b"\n| caf\xc3\xa9 in Brindle.\n\n[1] ", 1)
        t.put(script, grown)
        t.inktool("import", script, "--dir", place, paths=joined)
        t.same(joined, "import")

        po = at("traducci\u00f3n \u00e9.po")
        t.inktool("po-export", "--dir", place, "-o", po, paths=joined)
        t.same([po], "po-export")
        host_tool(["msgen", po, "-o", po + ".en"], t.windows)
        for where in (t.windows, t.linux):
            shutil.copy2(os.path.join(t.windows, po + ".en"), os.path.join(where, po))
        t.inktool("po-import", po, "--dir", place, paths=joined)
        t.same(joined, "po-import")

        proof = at("prueba \u00e9")
        t.inktool("preview", "--dir", place, "-o", proof,
                  paths=joined + [(proof + "\\index.html", proof + "/index.html")])
        names = sorted(os.listdir(os.path.join(t.linux, proof)))
        check(sorted(os.listdir(os.path.join(t.windows, proof))) == names and "index.html" in names,
              "inktool.exe's preview folder holds %s, the Linux one %s"
              % (sorted(os.listdir(os.path.join(t.windows, proof))), names))
        t.same([proof + "/" + n for n in names], "preview")

        t.inktool("inject", rom, "--dir", place, "--allow-growth", paths=joined)
        t.same([rom], "inject")

        original, translated = at("limpio \u00e9.z64"), at("traducido \u66f8.z64")
        t.put(original, clean)
        t.put(translated, modified)
        patch = at("parche \u00f1.bps")
        t.inktool("patch", original, translated, "-o", patch)
        t.same([patch], "patch")
        t.inktool("patch-info", patch)
        applied = at("aplicado \u66f8.z64")
        t.inktool("apply", patch, original, "-o", applied)
        t.same([applied], "apply")
        check(read_bytes(os.path.join(t.windows, applied)) == modified, "apply did not give the translated ROM")

        swapped = bytearray(clean)
        swapped[0::2], swapped[1::2] = clean[1::2], clean[0::2]
        t.put(at("volteado \u00f1.v64"), bytes(swapped))
        t.inktool("to-z64", at("volteado \u00f1.v64"), at("derecho \u00e9.z64"))
        t.same([at("derecho \u00e9.z64")], "to-z64")
        check(read_bytes(os.path.join(t.windows, at("derecho \u00e9.z64"))) == clean, "to-z64 did not give the clean ROM")

#-----------------------------------------------------------------------------
# Main
#-----------------------------------------------------------------------------


def main():
    for tool, package in (("wine", "wine"), ("msgen", "gettext"), ("msgfilter", "gettext")):
        if "--list" not in sys.argv and not shutil.which(tool):
            print("windows: %s is missing (scripts/install-deps installs %s)" % (tool, package), file=sys.stderr)
            return 1
    options = [("--zip", "the release zip"), ("--wineprefix", "Wine prefix to use (made when missing)"),
               ("--helper", "the Linux build's helper"), ("--rn64crc", "the Linux build's rn64crc"),
               ("--inktool", "the Linux build's inktool")]
    return e2e.main(SCENARIOS, __doc__.splitlines()[0], options)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
