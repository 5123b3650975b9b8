#!/usr/bin/env python3
"""Benchmark of the Linux edition against Debian's real browsers (not a test): for each
browser, kind of page (HTML ending with </html>, HTML whose end tag is left out and a cache's
comment follows, text/plain) and size, N captures by a click on Button1, classified as exact,
flagged (the user was told the copy may be incomplete), nothing copied, or wrong (anything
else); the time from the press to the text shown (the program's own measurement); what went
where it must not (a key to the page's tab, a tab of the user's closed, a source tab left
open); and, in the same run, the browser's floor: the least time from Ctrl+U to the whole
source on the clipboard, with one copy made late enough (a fresh source tab per try)."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import App, Browser, Desktop, PageServer, Site, log, wait_for
from cases import FOCUS_KEYS, KEYS_OF_THE_PRESS
from pages import WORDS_PLAIN, html_text, normalise, text_page

SIZES = {"10KB": 10 * 1024, "100KB": 100 * 1024, "1MB": 1 << 20, "2MB": 2 << 20,
         "5MB": 5 << 20, "10MB": 10 << 20}
KINDS = {"html": ("", ".html"), "nohtml": (" no </html>", ".html"), "text": (" text/plain", ".txt")}
FLOOR_DELAYS = [0.1, 0.15, 0.2, 0.25, 0.35, 0.5, 0.75, 1, 1.5, 2, 3, 4, 5, 6, 8, 10, 13, 16, 20, 25, 32, 40, 50, 64,
                80, 100]
# The keys a page's tab sees at a press: Ctrl+L, which moves the focus off the page's fields,
# and Ctrl+U go to the page first.
KEYS_SEEN_AT_A_PRESS = KEYS_OF_THE_PRESS + FOCUS_KEYS


def goal(size, floor_s):
    """The time goal of a capture: 0.3 s at 10 KB, 0.5 s at 100 KB, from 1 MB up 1.5 times
    the browser's floor plus 0.5 s; None when the floor is unknown."""
    if size <= 10 * 1024:
        return 0.3
    if size <= 100 * 1024:
        return 0.5
    return 1.5 * floor_s + 0.5 if floor_s else None


def floor(desktop, probe, browser, source, page_title, hint):
    """(delay, seconds from Ctrl+U to the whole copy) for the delay of FLOOR_DELAYS whose
    single copy landed whole soonest, or None. The search starts at the delay just below
    `hint` (half the fastest capture of the cell) and goes up until a copy is whole, then down
    while copies stay whole (a copy pressed earlier can land later: Chromium holds a press
    made while it parses a large source until its next load step)."""

    def one(delay):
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
        return landed if whole else None

    started = time.monotonic()
    # How long a single copy may take to land; a press that got none was lost.
    wait = 5 if len(source) <= 200 * 1024 else 30 if len(source) <= (2 << 20) else 90
    budget = 240 if len(source) <= (2 << 20) else 480
    i = max([k for k, d in enumerate(FLOOR_DELAYS) if d <= hint] or [0])
    found = None
    while i < len(FLOOR_DELAYS) and time.monotonic() - started < budget:
        landed = one(FLOOR_DELAYS[i])
        if landed is not None:
            found = (FLOOR_DELAYS[i], landed)
            break
        i += 1
    while found and i > 0 and time.monotonic() - started < budget:
        i -= 1
        landed = one(FLOOR_DELAYS[i])
        if landed is None:
            break
        if landed < found[1]:
            found = (FLOOR_DELAYS[i], landed)
    return found  # None: over what this budget can find, reported as unknown


def make_page(kind, size_name):
    """(file name, bytes, source text, title or None) of the benchmark's page."""
    size = SIZES[size_name]
    label, ext = KINDS[kind]
    name = "b%s-%s%s" % (size_name, kind, ext)
    if kind == "text":
        page = text_page(name, size, seed=7)
        return name, page.data, page.expected, None
    title = "Bench %s%s Grüße" % (size_name, label.replace("<", "").replace(">", ""))
    # No character references: where one straddles a 1 MiB load step, Chromium's source view
    # doubles one of its characters (its own fault: every copy holds it, the floor's too).
    text = html_text(size, title, 7, ending="html" if kind == "html" else "comment",
                     words=WORDS_PLAIN)
    return name, text.encode(), normalise(text), title


# How long a capture may take before it counts as one that does not end (wrong): far over
# anything measured with the browser's work known (Firefox's 10 MB took 9 minutes with the
# rules by the text alone).
LIMITS = {"10KB": 60, "100KB": 60, "1MB": 120, "2MB": 180, "5MB": 300, "10MB": 600}


class Window:
    """SourceCapture's window, started again after a capture that did not end, or as another
    build of it (--compare: one window at a time, since an idle window beside the pressed one
    shows every copy and comes to the front)."""

    def __init__(self, args, desktop):
        self.args = args
        self.desktop = desktop
        self.path = args.app
        self.app = App(desktop, args.app, os.path.join(desktop.work, "report"))

    def restart(self, path=None):
        self.app.stop()
        self.path = path or self.path
        self.app = App(self.desktop, self.path, os.path.join(self.desktop.work, "report"))

    def use(self, path):
        if path != self.path:
            self.restart(path)

    def stop(self):
        self.app.stop()


def bench_cell(args, desktop, window, kind, page_kind, size_name, server):
    size = SIZES[size_name]
    site = server.site
    name, data, source, title = make_page(page_kind, size_name)
    path = os.path.join(site.folder, name)
    if not os.path.exists(path):
        with open(path, "wb") as f:
            f.write(data)
    reports_keys = page_kind != "text"
    served = len(site.served)
    extra = ["--remote-debugging-port=0"] if kind == "chromium" else []
    if title:
        browser = Browser(desktop, kind, server.url(name), "Bench %s" % size_name, extra)
    else:
        # A text document's title is its address (Chromium) or none (Firefox).
        browser = Browser(desktop, kind, server.url(name),
                          name if kind == "chromium" else "Mozilla Firefox", extra,
                          loaded=lambda: name in site.served_since(served))
    def new_row(label):
        return {"browser": label, "size": size_name, "kind": page_kind, "exact": 0,
                "flagged": 0, "nothing": 0, "wrong": 0, "times": [],
                "keys": 0 if reports_keys else None, "closed": 0, "left": 0}

    row = new_row(kind)
    # With --compare the other build's captures alternate with these, one by one, in the
    # same browser and page: rows of a shared machine compare only within one run.
    rows = [row, new_row(kind + " (" + args.compare_label + ")")] if args.compare else [row]
    apps = [args.app, args.compare] if args.compare else [args.app]
    try:
        time.sleep(2 if size >= (5 << 20) else 0.5)
        page_title = browser.title()
        address = server.url(name)
        tabs_before = wait_for(lambda: (lambda t: t if t and address in t else None)(
            browser.tabs()), 15, 0.2)
        trials = args.trials if size < (10 << 20) else max(1, min(args.trials, args.trials_10mb))
        for i in range(trials * len(apps)):
            row = rows[i % len(apps)]
            window.use(apps[i % len(apps)])
            app = window.app
            app.bring_up()
            mark = site.mark()
            outcome, text, _ = app.press_and_wait(LIMITS[size_name])
            ended = time.monotonic()
            if outcome is None:
                # It goes on: a new window for the next trial (the source tab it left is
                # counted below and closed).
                window.restart()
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
            notes = []
            back = wait_for(lambda: browser.title() == page_title, 15, 0.1)
            tabs = browser.tabs_after(ended, tabs_before) if tabs_before else None
            events = site.events_since(mark, name)
            keys = [e.get("key") for e in events
                    if e["kind"] == "keydown" and e.get("key") not in KEYS_SEEN_AT_A_PRESS]
            if reports_keys and keys:
                row["keys"] += 1
                notes.append("keys to the page's tab: %r" % keys)
            closed = (tabs is not None and address not in tabs) or any(
                e["kind"] == "hide" for e in events)
            left = not back or (tabs is not None and any(t.startswith("view-source:")
                                                         for t in tabs))
            if closed:
                row["closed"] += 1
                notes.append("the page's tab was closed (tabs %r)" % tabs)
            if left:
                row["left"] += 1
                notes.append("a source tab was left open (title %r, tabs %r)" %
                             (browser.title(), tabs))
            if left and not closed:
                desktop.activate(browser.window)
                desktop.xdotool("key", "ctrl+F4")
                wait_for(lambda: browser.title() == page_title, 15, 0.1)
            app.dismiss_messages()
            try:
                with open(app.report + ".trace") as f:
                    trace = " | ".join(line.strip() for line in f)
            except OSError:
                trace = "no trace: the capture did not end"
            line = "%s %s %s trial %d: %s, %s ms, %d chars; %s" % (
                row["browser"], size_name, page_kind, i // len(apps) + 1, kind_of,
                outcome.get("shown_ms") if outcome else "-", len(text or ""), trace)
            if notes:
                line += " | " + "; ".join(notes)
            log(line[:300])
            if notes:
                log("   " + "; ".join(notes))
            with open(os.path.join(desktop.work, "traces.log"), "a") as f:
                f.write(line + "\n")
            if closed:
                break  # no user's tab left to capture from
        window.use(args.app)
        row = rows[0]
        if not args.no_floor and not any(r["closed"] for r in rows):
            # The browser's own time moves a lot from one source tab to the next: the floor
            # is the median of a few searches.
            repeats = args.floor_repeats if size < (10 << 20) else 1
            hint = min(row["times"]) / 2 if row["times"] else 0
            found = [f for f in (floor(desktop, args.probe, browser, source, page_title, hint)
                                 for _ in range(repeats)) if f]
            for r in rows:
                r["floor"] = (0, statistics.median(f[1] for f in found)) if found else None
                r["floor_tries"] = [round(f[1], 2) for f in found]
    finally:
        browser.stop()
    return rows


HEADER = ("| browser | page | trials | exact | flagged | nothing | wrong | median s | worst s "
          "| floor s | median / floor | goal s | goal met | key to page tab | user tab closed | source tab left "
          "open |")


def table_line(r):
    n = r["exact"] + r["flagged"] + r["nothing"] + r["wrong"]
    t = r["times"]
    med = "%.2f" % statistics.median(t) if t else "-"
    worst = "%.2f" % max(t) if t else "-"
    fl = r.get("floor")
    floor_text = "%.2f" % fl[1] if fl else ("-" if "floor" not in r else "unknown")
    ratio = "%.2f" % (statistics.median(t) / fl[1]) if fl and fl[1] > 0 and t else "-"
    g = goal(SIZES[r["size"]], fl[1] if fl else None)
    goal_text = "%.2f" % g if g is not None else "-"
    # Met: every capture exact and not flagged, and each within the goal.
    if g is None or not t:
        met = "-"
    else:
        met = "yes" if r["exact"] == n and max(t) <= g else "no"
    page = r["size"].replace("KB", " KB").replace("MB", " MB") + KINDS[r["kind"]][0]
    return "| %s | %s | %d | %d | %d | %d | %d | %s | %s | %s | %s | %s | %s | %s | %d | %d |" % (
        r["browser"].capitalize(), page, n, r["exact"], r["flagged"], r["nothing"], r["wrong"],
        med, worst, floor_text, ratio, goal_text, met, "-" if r["keys"] is None else r["keys"],
        r["closed"], r["left"])


def table(rows):
    return "\n".join([HEADER, "|---" * HEADER.count(" | ") + "|---|"] +
                     [table_line(r) for r in rows])


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--app", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--trials", type=int, default=20)
    parser.add_argument("--compare", metavar="APP",
                        help="another build of sourcecapture whose captures alternate with "
                             "--app's in every cell (its own rows)")
    parser.add_argument("--compare-label", default="old",
                        help="the name of the --compare build's rows")
    parser.add_argument("--trials-10mb", type=int, default=1,
                        help="at most this many trials on the 10 MB page")
    parser.add_argument("--browsers", default="chromium,firefox")
    parser.add_argument("--sizes", default=",".join(SIZES))
    parser.add_argument("--kinds", default=",".join(KINDS),
                        help="a subset of html (ends with </html>), nohtml (a comment after "
                             "</body>, no </html>) and text (text/plain)")
    parser.add_argument("--no-floor", action="store_true")
    parser.add_argument("--floor-repeats", type=int, default=3,
                        help="floor searches per cell (one on the 10 MB page)")
    parser.add_argument("--table", help="also write the table to this file")
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    pages = os.path.join(work, "pages")
    os.makedirs(pages)
    server = PageServer(pages, Site(pages))
    rows = []
    try:
        for kind in args.browsers.split(","):
            desktop = Desktop(os.path.join(work, kind), True, args.probe)
            window = None
            try:
                desktop.start_bus()
                window = Window(args, desktop)
                for size_name in args.sizes.split(","):
                    for page_kind in args.kinds.split(","):
                        cell = bench_cell(args, desktop, window, kind, page_kind, size_name,
                                          server)
                        rows.extend(cell)
                        for r in cell:
                            print(table_line(r), flush=True)
                        if cell[0].get("floor_tries"):
                            log("floor searches (s): %s" % cell[0]["floor_tries"])
                        if args.table:
                            with open(args.table, "w") as f:
                                f.write(table(rows) + "\n")
            finally:
                if window:
                    window.stop()
                desktop.close()
    finally:
        server.close()
    print(table(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
