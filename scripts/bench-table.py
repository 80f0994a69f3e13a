#!/usr/bin/env python3
"""Turns Google Benchmark's JSON output into one table: each measurement
beside its anchor from the same run, the ratio, and the target it answers.

    bench-table.py results.json

Medians are used when the run had repetitions. Exits 1 when a row misses its
target, so `make bench` shows at a glance whether every figure holds.
"""
import json
import sys

UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def load(path):
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for b in data["benchmarks"]:
        name = b.get("run_name", b["name"])
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        runs[name] = b
    return data.get("context", {}), runs


def seconds(b, kind="real_time"):
    return b[kind] * UNIT[b["time_unit"]]


def fmt(s):
    if s is None:
        return "-"
    if s >= 1:
        return f"{s:.2f} s"
    if s >= 1e-3:
        return f"{s * 1e3:.2f} ms"
    return f"{s * 1e6:.1f} µs"


def fmt_bytes(n):
    if n >= 1 << 20:
        return f"{n / (1 << 20):.2f} MiB"
    if n >= 1 << 10:
        return f"{n / (1 << 10):.1f} KiB"
    return f"{n:.0f} B"


def find(runs, prefix):
    for name, b in runs.items():
        if name.startswith(prefix):
            return b
    return None


def main():
    context, runs = load(sys.argv[1])
    rows = []  # (what, measured, anchor name, anchor, ratio text, target text, ok)
    period = 45e-3

    def add(what, value, anchor_name, anchor, target_text, ok, ratio=None):
        if ratio is None and value is not None and anchor:
            ratio = value / anchor
        rows.append((what, fmt(value), anchor_name, fmt(anchor),
                     "-" if ratio is None else f"{ratio:.3g}", target_text, ok))

    commit = find(runs, "Commit/200/manual_time")
    memmove = find(runs, "BM_MemmoveWholeData")
    literal = find(runs, "LiteralCommit/200")
    if commit and memmove:
        c, m = seconds(commit), seconds(memmove)
        add("commit of a 200-byte box, 4590 messages", c, "one memmove of the data", m,
            "ratio ≤ 3", c / m <= 3)
    if commit and literal:
        c, l = seconds(commit), seconds(literal)
        add("commit of a 200-byte box, 4590 messages", c, "literal commit, same work", l,
            "faster than literal", c < l)

    # The journal's record is synced on every commit: on a real disk the wait
    # for the sync is nearly the whole cost, and the processor time of the
    # sync (the file system's own work) follows the disk too; both are
    # reported as they are. On a RAM disk, where a sync has nothing to wait
    # for, the journal's own cost answers the 2x target.
    for name, label, target in (
            ("JournalCommit/200/disk/manual_time", "commit + recovery record synced, build folder's disk", None),
            ("JournalCommit/200/disk/cpu", "commit + recovery record synced, build folder's disk (CPU)", None),
            ("JournalCommit/200/ram_disk", "commit + recovery record synced, RAM disk (tmpfs)", 2)):
        b = find(runs, name)
        if b and commit:
            t, c = seconds(b), seconds(commit)
            if target is None:
                add(label, t, "commit without the journal", c, "report only", True)
            else:
                add(label, t, "commit without the journal", c, f"ratio ≤ {target}", t / c <= target)

    # Undo and redo of the same commit, timed in the same rounds (medians).
    undo = find(runs, "UndoRedo/200")
    if undo:
        c = undo["commit_us"] * 1e-6
        for key, label in (("undo_us", "undo"), ("redo_us", "redo")):
            t = undo[key] * 1e-6
            add(f"{label} of that commit, 4590 messages", t, "the commit (click and reload step), same rounds", c,
                "ratio ≤ 1", t <= c)

    history = find(runs, "History/1000")
    if history:
        steps = int(history["steps"])
        budget = history["budget_bytes"]
        for key, label in (("heap_bytes", "heap growth"), ("history_bytes", "as the history counts it")):
            n = history[key]
            rows.append((f"history of the last {steps} steps, 4590 messages ({label})", fmt_bytes(n),
                         "the 64 MiB budget", fmt_bytes(budget), f"{n / budget:.3g}", "≤ 64 MiB, ≥ 1000 steps",
                         n <= budget and steps >= 1000))
        add(f"undo of all {steps} steps", history["undo_all_s"], "the 45 ms period", period, "report only", True)

    for panel, label in ((0, "no panel"), (1, "Box Options"), (2, "Text Options"), (3, "Search")):
        cached = find(runs, f"BM_Pass/panel:{panel}/font_cache:1/scale:1")
        literal_pass = find(runs, f"BM_Pass/panel:{panel}/font_cache:0/scale:1")
        if cached:
            cpu = seconds(cached, "cpu_time")
            add(f"one pass, {label} (CPU)", cpu, "the 45 ms period", period, "< 1 ms", cpu < 1e-3)
        if literal_pass:
            cpu = seconds(literal_pass, "cpu_time")
            add(f"one pass, {label}, font decoded per text (CPU)", cpu, "the 45 ms period", period,
                "report only", True)
    # A window scaled 2x: the same pass, then the whole picture enlarged into
    # the window. With a panel open that is the 800 x 340 picture drawn into
    # a 1600 x 680 window.
    for panel, label in ((0, "no panel"), (1, "Box Options"), (2, "Text Options"), (3, "Search")):
        scaled = find(runs, f"BM_Pass/panel:{panel}/font_cache:1/scale:2")
        if scaled:
            cpu = seconds(scaled, "cpu_time")
            if panel == 0:
                add(f"one pass at 2x, {label} (CPU)", cpu, "the 45 ms period", period, "report only", True)
            else:
                add(f"one pass at 2x, {label} (CPU)", cpu, "the 45 ms period", period, "< 2 ms", cpu < 2e-3)

    for name, label in (("BM_SearchCommonOpening", "a common opening"),
                        ("BM_SearchBridge", "a rarer phrase"),
                        ("BM_SearchNoMatch", "no match")):
        b = find(runs, name)
        if b:
            cpu = seconds(b, "cpu_time")
            add(f"search_messages, 4590 entries, {label} (CPU)", cpu, "target", 1e-3, "< 1 ms",
                cpu < 1e-3)

    cp = find(runs, "BM_CopyRomWithCp")
    for name, label in (("BM_HelperExtract", "helper Extract, 32 MiB ROM"),
                        ("BM_HelperInjectOnly", "helper Inject with rollback file and checksums, 32 MiB ROM"),
                        ("BM_HelperInjectWithChecksum", "helper Inject with rollback file and checksums + rn64crc, 32 MiB ROM")):
        b = find(runs, name)
        if b and cp:
            t, a = seconds(b), seconds(cp)
            add(label, t, "cp of the same ROM", a, "ratio ≤ 2", t / a <= 2)

    cp_files = find(runs, "BM_CopyMessageFilesWithCp")
    for name, label in (("BM_InktoolExport", "inktool export, 4590 messages, script to a file"),
                        ("BM_InktoolImport", "inktool import, 4590 messages, both files written")):
        b = find(runs, name)
        if b and cp_files:
            t, a = seconds(b), seconds(cp_files)
            add(label, t, "cp of the two message files", a, "ratio ≤ 3", t / a <= 3)
    # import syncs what it writes: beside the plain cp, the same copy synced.
    durable = find(runs, "BM_CopyMessageFilesDurably")
    imported = find(runs, "BM_InktoolImport")
    if imported and durable:
        t, a = seconds(imported), seconds(durable)
        add("inktool import, 4590 messages, both files written and synced", t,
            "cp of the two files, then sync of both and the folder", a, "ratio ≤ 3", t / a <= 3)

    # The editor's save at quit (the quit pass itself, its save included)
    # beside the same two anchors: the durable copy first, which does the
    # same syncing work a crash-proof save cannot do without.
    saved = find(runs, "BM_SaveAtQuitFullSet")
    if saved:
        t = seconds(saved)
        for anchor_run, anchor_label in ((durable, "cp of the two files, then sync of both and the folder"),
                                         (cp_files, "cp of the two message files")):
            if anchor_run:
                add("save at quit of the full set, 4590 messages, one message changed", t, anchor_label,
                    seconds(anchor_run), "report only", True)

    # Release patches on the 32 MiB sample ROM, beside xdelta3 on the same
    # pair and cp of the ROM.
    for arg, label in ((0, "one message longer"), (1, "whole-game rename")):
        ours, theirs = find(runs, f"BM_PatchInktool/{arg}/"), find(runs, f"BM_PatchXdelta3/{arg}/")
        if ours and theirs:
            t, a = seconds(ours), seconds(theirs)
            add(f"inktool patch, 32 MiB ROM, {label}", t, "xdelta3 -e -9 -S none, same pair", a,
                "ratio ≤ 2", t / a <= 2)
            n, m = ours["patch_bytes"], theirs["patch_bytes"]
            rows.append((f"patch size, 32 MiB ROM, {label}", fmt_bytes(n), "xdelta3's patch", fmt_bytes(m),
                         f"{n / m:.3g}", "ratio ≤ 1.2", n / m <= 1.2))
    apply = find(runs, "BM_ApplyInktool")
    cp_patch = find(runs, "BM_CopyPatchRomWithCp")
    if apply and cp_patch:
        t, a = seconds(apply), seconds(cp_patch)
        add("inktool apply, 32 MiB ROM, one message longer", t, "cp of the ROM", a, "ratio ≤ 3", t / a <= 3)
        if "child_cpu_ms" in apply and "child_cpu_ms" in cp_patch:
            add("inktool apply, 32 MiB ROM, one message longer (CPU)", apply["child_cpu_ms"] * 1e-3,
                "cp of the ROM (CPU)", cp_patch["child_cpu_ms"] * 1e-3, "report only", True)
    preview = find(runs, "BM_InktoolPreview")
    export = find(runs, "BM_InktoolExport")
    if preview and export:
        t, a = seconds(preview), seconds(export)
        add("inktool preview, 4590 messages, every box a PNG and the sheet", t, "inktool export of the same set", a,
            "< 10 s", t < 10)
        if "child_cpu_ms" in preview and "child_cpu_ms" in export:
            p, e = preview["child_cpu_ms"] * 1e-3, export["child_cpu_ms"] * 1e-3
            add("inktool preview, 4590 messages (CPU)", p, "inktool export of the same set (CPU)", e,
                "ratio ≤ 60", p / e <= 60)
            # zlib alone on the same pixels: the floor of the PNGs' cost.
            for arg, label in ((0, "zlib, level 1"), (1, "libdeflate, level 1")):
                z = find(runs, f"BM_ZlibAloneOnPreviewPixels/{arg}")
                if z:
                    add(f"deflate alone on the preview's pixels, {label} (CPU)", seconds(z, "cpu_time"),
                        "inktool preview (CPU)", p, "report only", True)

    # A set whose records all point into one message of 1 MiB (a record every
    # 4 bytes), beside the ordinary set: both grow with the data.
    for name, ordinary_name, label in (
            ("BM_InktoolExportIntoOneMessage", "BM_InktoolExport", "export"),
            ("BM_InktoolCheckIntoOneMessage", "BM_InktoolCheck", "check")):
        b, o = find(runs, name), find(runs, ordinary_name)
        if b and o and "child_cpu_ms" in b and "child_cpu_ms" in o:
            add(f"inktool {label}, 262,141 records into one 1 MiB message (CPU)", b["child_cpu_ms"] * 1e-3,
                f"inktool {label}, 4590 messages (CPU)", o["child_cpu_ms"] * 1e-3, "report only", True)
        if b and "script_bytes" in b:
            n = b["script_bytes"]
            rows.append(("script of 262,141 records into one 1 MiB message", fmt_bytes(n), "the data",
                         fmt_bytes(1 << 20), f"{n / (1 << 20):.3g}", "≤ 64 bytes a record", n <= 64 * 262141))

    # The translators' files of the whole set, XLIFF beside PO.
    for ours_name, theirs_name, label in (
            ("BM_InktoolXliffExport", "BM_InktoolPoExport", "inktool xliff-export, 4590 messages translated"),
            ("BM_InktoolXliffImport", "BM_InktoolPoImport", "inktool xliff-import, 4590 translations, both files written")):
        ours, theirs = find(runs, ours_name), find(runs, theirs_name)
        if ours and theirs:
            add(label, seconds(ours), theirs_name[len("BM_Inktool"):].replace("Po", "po-").lower() + " of the same set",
                seconds(theirs), "report only", True)

    check = find(runs, "BM_Rn64crcCheck")
    start_only = find(runs, "BM_Rn64crcStartOnly")
    if check and start_only:
        extra = (check["child_cpu_ms"] - start_only["child_cpu_ms"]) * 1e-3
        add("rn64crc check, CPU beyond start-up and reading", max(extra, 0.0),
            "rn64crc start-up (CPU)", start_only["child_cpu_ms"] * 1e-3, "< 10 ms", extra < 10e-3)

    startup = find(runs, "BM_StartupToFirstFlip")
    if startup:
        t = seconds(startup)
        add("start-up to the first flip, 4590 messages", t, "the 45 ms period", period,
            "report only", True)

    host = context.get("host_name", "?")
    cpus = context.get("num_cpus", "?")
    mhz = context.get("mhz_per_cpu", "?")
    print(f"Machine: {host}, {cpus} CPUs at {mhz} MHz; {context.get('date', '')}")
    print()
    header = ("benchmark", "measured", "anchor", "anchor time", "ratio", "target", "met")
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    failed = 0
    for what, value, anchor_name, anchor, ratio, target, ok in rows:
        failed += 0 if ok else 1
        print(f"| {what} | {value} | {anchor_name} | {anchor} | {ratio} | {target} | {'yes' if ok else 'NO'} |")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
