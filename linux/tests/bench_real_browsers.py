#!/usr/bin/env python3
"""Benchmark of the Linux edition against Debian's real browsers (not a test): for each
browser and page size, N captures by a click on Button1, classified as exact, flagged
(the user was told the copy may be incomplete), nothing copied, or wrong (anything else);
the time from the press to the text shown (the program's own measurement); and the browser's
floor: the least time from Ctrl+U to the whole source on the clipboard, with one copy made
late enough (a fresh source tab per try, the copy's delay growing until it is whole)."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import App, Browser, Desktop, PageServer, log, make_page, normalise, wait_for

SIZES = {"10KB": 10 * 1024, "100KB": 100 * 1024, "1MB": 1 << 20, "2MB": 2 << 20,
         "5MB": 5 << 20, "10MB": 10 << 20}
FLOOR_DELAYS = [0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4, 5, 6, 8, 10, 13, 16, 20, 25, 32, 40, 50, 64]


def floor(desktop, probe, browser, source, page_title):
    """(delay, seconds from Ctrl+U to the whole copy) for the first delay whose single copy
    is whole, or None."""
    started = time.monotonic()
    wait = 30 if len(source) <= (1 << 20) else 60
    for delay in FLOOR_DELAYS:
        if time.monotonic() - started > 240:
            break  # the floor is over what this budget can find: reported as unknown
        subprocess.run([probe, "clear"], env=desktop.env)
        desktop.activate(browser.window)
        t0 = time.monotonic()
        desktop.xdotool("key", "ctrl+u")
        time.sleep(max(0.0, delay - (time.monotonic() - t0)))
        waiter = subprocess.Popen([probe, "await-copy", str(wait)], env=desktop.env,
                                  stdout=subprocess.PIPE)
        waiter.stdout.readline()  # "ready"
        desktop.xdotool("key", "ctrl+a", "ctrl+c")
        out, _ = waiter.communicate(timeout=wait + 30)
        landed = time.monotonic() - t0
        whole = waiter.returncode == 0 and normalise(out.decode("utf-8", "replace")) == source
        desktop.activate(browser.window)
        desktop.xdotool("key", "ctrl+F4")
        wait_for(lambda: page_title == browser.title(), 15, 0.1)
        log("   floor try: copy %.2f s after Ctrl+U: %s (%d bytes, landed at %.2f s)" %
            (delay, "whole" if whole else "partial", len(out), landed))
        if whole:
            return delay, landed
    return None


def bench_cell(args, desktop, app, kind, size_name, server, pages):
    size = SIZES[size_name]
    name = "b%s.html" % size_name
    path = os.path.join(pages, name)
    if not os.path.exists(path):
        with open(path, "wb") as f:
            f.write(make_page(size, "Bench %s Grüße" % size_name, seed=7))
    with open(path, "rb") as f:
        source = normalise(f.read().decode("utf-8"))
    browser = Browser(desktop, kind, server.url(name), "Bench %s" % size_name)
    row = {"browser": kind, "size": size_name, "exact": 0, "flagged": 0, "nothing": 0,
           "wrong": 0, "times": [], "tabs_left": 0}
    try:
        time.sleep(2 if size >= (5 << 20) else 0.5)
        page_title = browser.title()
        trials = args.trials if size < (10 << 20) else max(1, min(args.trials, args.trials_10mb))
        for i in range(trials):
            app.bring_up()
            # Firefox's multi-megabyte source tabs take minutes: a capture that has not ended
            # after this long counts as wrong.
            outcome, text, _ = app.press_and_wait(300 if size < (5 << 20) else 900)
            kind_of = (outcome or {}).get("outcome")
            if kind_of == "complete" and text == source:
                row["exact"] += 1
            elif kind_of == "maybe-incomplete" and text is not None and source.startswith(text):
                row["flagged"] += 1
            elif kind_of == "nothing":
                row["nothing"] += 1
            else:
                row["wrong"] += 1
            # Only a capture that showed a source has a press-to-text time.
            if kind_of in ("complete", "maybe-incomplete") and int(outcome.get("shown_ms", -1)) >= 0:
                row["times"].append(int(outcome["shown_ms"]) / 1000)
            back = wait_for(lambda: browser.title() == page_title, 15, 0.1)
            if not back:
                row["tabs_left"] += 1
                desktop.activate(browser.window)
                desktop.xdotool("key", "ctrl+F4")
                wait_for(lambda: browser.title() == page_title, 15, 0.1)
            app.dismiss_messages()
            try:
                with open(app.report + ".trace") as f:
                    trace = " | ".join(line.strip() for line in f)
            except OSError:
                trace = "no trace: the capture did not end"
            line = "%s %s trial %d: %s, %s ms, %d chars; %s" % (
                kind, size_name, i + 1, kind_of, outcome.get("shown_ms") if outcome else "-",
                len(text or ""), trace)
            if not back:
                line += " | a tab other than the page's was left in front"
            log(line[:300])
            with open(os.path.join(desktop.work, "traces.log"), "a") as f:
                f.write(line + "\n")
        if not args.no_floor:
            # The browser's own time moves a lot from one source tab to the next: the floor
            # is the median of a few searches.
            repeats = args.floor_repeats if size < (10 << 20) else 1
            found = [f for f in (floor(desktop, args.probe, browser, source, page_title)
                                 for _ in range(repeats)) if f]
            row["floor"] = (0, statistics.median(f[1] for f in found)) if found else None
            row["floor_tries"] = [round(f[1], 2) for f in found]
    finally:
        browser.stop()
    return row


def table(rows):
    lines = ["| browser | page | trials | exact | flagged | nothing | wrong | median s | worst s "
             "| floor s | goal s |", "|---|---|---|---|---|---|---|---|---|---|---|"]
    for r in rows:
        n = r["exact"] + r["flagged"] + r["nothing"] + r["wrong"]
        t = r["times"]
        med = "%.2f" % statistics.median(t) if t else "-"
        worst = "%.2f" % max(t) if t else "-"
        fl = r.get("floor")
        floor_text = "%.2f" % fl[1] if fl else ("-" if "floor" not in r else "unknown")
        if SIZES[r["size"]] <= 100 * 1024:
            goal = "0.60"
        elif fl:
            goal = "%.2f" % (1.5 * fl[1] + 0.5)
        else:
            goal = "-"
        lines.append("| %s | %s | %d | %d | %d | %d | %d | %s | %s | %s | %s |" % (
            r["browser"], r["size"], n, r["exact"], r["flagged"], r["nothing"], r["wrong"], med,
            worst, floor_text, goal))
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--app", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--trials", type=int, default=20)
    parser.add_argument("--trials-10mb", type=int, default=20,
                        help="at most this many trials on the 10 MB page")
    parser.add_argument("--browsers", default="chromium,firefox")
    parser.add_argument("--sizes", default=",".join(SIZES))
    parser.add_argument("--no-floor", action="store_true")
    parser.add_argument("--floor-repeats", type=int, default=3,
                        help="floor searches per cell (one on the 10 MB page)")
    parser.add_argument("--table", help="also write the table to this file")
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    pages = os.path.join(work, "pages")
    os.makedirs(pages)
    server = PageServer(pages)
    rows = []
    try:
        for kind in args.browsers.split(","):
            desktop = Desktop(os.path.join(work, kind), True, args.probe)
            app = None
            try:
                app = App(desktop, args.app, os.path.join(desktop.work, "report"))
                for size_name in args.sizes.split(","):
                    rows.append(bench_cell(args, desktop, app, kind, size_name, server, pages))
                    print(table(rows[-1:]).splitlines()[-1], flush=True)
                    if rows[-1].get("floor_tries"):
                        log("floor searches (s): %s" % rows[-1]["floor_tries"])
            finally:
                if app:
                    app.stop()
                desktop.close()
    finally:
        server.close()
    text = table(rows)
    print(text)
    if args.table:
        with open(args.table, "w") as f:
            f.write(text + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
