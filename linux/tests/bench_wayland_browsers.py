#!/usr/bin/env python3
"""The Linux edition's captures on Wayland (headless sway, Chromium and Firefox ESR as native
Wayland clients), timed: for each browser, kind of page (HTML ending with </html>, HTML
whose end tag is left out and a cache's comment follows, text/plain) and size, N captures
with --once (the time is
the program's own, from the press to the text shown) and the browser's floor: the least time
from Ctrl+U to the whole source on the clipboard with a single copy, found on a fresh source
tab per try by making that one copy later and later. A benchmark, not a test: it prints a
table (and writes it to WORK/wayland_bench.md) with the goals (0.3 s at 10 KB, 0.5 s at
100 KB, 1.5 x floor + 0.5 s from 1 MB up)."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import PageServer, Site, log, read_outcome, wait_for
from pages import WORDS_PLAIN, Page, html_text, normalise, text_page
from cases import doubled_reference
from wayland_browsers import Browser, Sway, Talker

SIZES = {"10k": 10 * 1024, "100k": 100 * 1024, "1m": 1 << 20, "2m": 2 << 20, "5m": 5 << 20}
LABELS = {"10k": "10 KB", "100k": "100 KB", "1m": "1 MB", "2m": "2 MB", "5m": "5 MB"}
KINDS = {"html": "", "nohtml": " no </html>", "text": " text/plain"}
DELAYS = [0.25, 0.5, 0.75, 1, 1.5, 2, 2.5, 3, 4, 5, 6, 8, 10, 12, 15, 20, 25, 30, 40, 60]


def goal(key, floor):
    if key == "10k":
        return 0.3
    if key == "100k":
        return 0.5
    return None if floor is None else 1.5 * floor + 0.5


class Bench:
    def __init__(self, args):
        self.args = args
        self.work = os.path.abspath(args.work)
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        os.chmod(self.work, 0o755)
        folder = os.path.join(self.work, "pages")
        os.makedirs(folder)
        self.site = Site(folder)
        self.pages = {}  # (kind, size) -> the page
        for kind in args.kinds:
            for key in args.sizes:
                if kind == "text":
                    name = "bench-%s-text.txt" % key
                    page = text_page(name, SIZES[key], seed=7)
                    page = Page(name, page.data, page.expected, None, reports_keys=False)
                else:
                    name = "bench-%s-%s.html" % (key, kind)
                    title = "Bench %s%s Grüße" % (LABELS[key], KINDS[kind].replace(
                        "<", "").replace(">", ""))
                    text = html_text(SIZES[key], title, 7,
                                     ending="html" if kind == "html" else "comment",
                                     words=WORDS_PLAIN, keys=False)
                    page = Page(name, text.encode(), normalise(text), title, reports_keys=False)
                self.pages[(kind, key)] = page
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(page.data)
        self.server = PageServer(folder, self.site)
        self.rows = []

    @staticmethod
    def title_part(kind, page):
        """What the browser's title holds once it shows the page: a text document's title is
        its file's name in Chromium, the browser's name alone in Firefox."""
        if page.title is not None:
            return page.title
        return page.name if kind == "chromium" else "Mozilla Firefox"

    def open(self, browser, keyboard, page):
        served = len(self.site.served)
        for _ in range(3):
            browser.sway.focus(browser.con_id)
            time.sleep(0.3)
            keyboard.ask("key ctrl+l")
            time.sleep(0.5)
            keyboard.ask("type " + self.server.url(page.name))
            time.sleep(0.2)
            keyboard.ask("key Return")
            if wait_for(lambda: page.name in self.site.served_since(served) and
                        self.title_part(browser.kind, page) in (browser.title() or ""), 20, 0.1):
                time.sleep(1.0 + 2 * len(page.data) / (1 << 20))  # load and layout
                return True
            keyboard.ask("key Escape")
        return False

    def capture(self, browser, page, trial):
        before = browser.title()
        out = os.path.join(self.work, "%s-%s-%d.out" % (browser.kind, page.name, trial))
        report = out[:-4]
        r = browser.sway.run([self.args.app, "--once", "--output", out, "--report", report,
                              "--browser", browser.app_id], timeout=300)
        outcome = read_outcome(report + ".outcome") if os.path.exists(report + ".outcome") else {}
        got = open(out, encoding="utf-8").read() if os.path.exists(out) else None
        seconds = int(outcome.get("shown_ms", "-1")) / 1000.0
        if r.returncode == 0 and got == page.expected:
            verdict = "exact"
        elif r.returncode == 2 and got and page.expected.startswith(got):
            verdict = "flagged"
        elif r.returncode == 1 and got is None:
            verdict = "nothing"
        else:
            verdict = "wrong"
        wait_for(lambda: browser.title() == before, 10, 0.1)
        time.sleep(1.0)
        return verdict, seconds

    def single_copy(self, browser, keyboard, reader, page, delay):
        """One copy `delay` s after Ctrl+U on a fresh source tab: the time from Ctrl+U until
        it was on the clipboard when it was the whole source, else None."""
        copy = os.path.join(self.work, "floor.txt")
        before = browser.title()
        browser.sway.focus(browser.con_id)
        time.sleep(0.5)
        keyboard.ask("key ctrl+u")
        pressed = time.monotonic()
        if not wait_for(lambda: browser.title() != before and (browser.title() or "").startswith(
                ("view-source:", "http://")), 15, 0.02):
            return None
        reader.ask("mark")  # the captures' copies before this one are no answer to it
        time.sleep(max(0.0, pressed + delay - time.monotonic()))
        keyboard.ask("key ctrl+a")
        keyboard.ask("key ctrl+c")
        answer = reader.ask("wait 120000 " + copy).split()
        landed = None
        if answer and answer[0] == "copied":
            with open(copy, encoding="utf-8", errors="replace") as f:
                got = normalise(f.read())
            # Chromium's source view repeats part of a reference that its load cut at a 1 MiB
            # step, in every copy: that copy is whole too (the capture takes the repeat out).
            if got == page.expected or doubled_reference(page.expected, got) is not None:
                landed = int(answer[2]) / 1000.0 - pressed
        keyboard.ask("key ctrl+F4")
        wait_for(lambda: browser.title() == before, 10, 0.1)
        time.sleep(1.0)
        return landed

    def floor(self, browser, keyboard, reader, page, fastest):
        """The least time to the whole source with one copy: down the grid of delays from the
        fastest capture while a copy is whole, or up from it until one is."""
        below = [d for d in DELAYS if d < fastest] or DELAYS[:1]
        index = DELAYS.index(below[-1])
        best = None
        for d in reversed(DELAYS[:index + 1]):
            landed = self.single_copy(browser, keyboard, reader, page, d)
            if landed is None:
                break
            best = landed
        if best is not None:
            return best
        for d in DELAYS[index + 1:]:
            landed = self.single_copy(browser, keyboard, reader, page, d)
            if landed is not None:
                return landed
        return None

    def one_browser(self, sway, keyboard, reader, kind):
        cells = list(self.pages)
        first = self.pages[cells[0]]
        browser = Browser(sway, kind, self.server.url(first.name), self.title_part(kind, first))
        try:
            for cell in cells:
                page_kind, key = cell
                page = self.pages[cell]
                if cell != cells[0] and not self.open(browser, keyboard, page):
                    log("%s: %s did not open" % (kind, page.name))
                    continue
                if cell == cells[0]:
                    time.sleep(1.0 + 2 * len(page.data) / (1 << 20))
                results = [self.capture(browser, page, t) for t in range(self.args.trials)]
                times = [s for v, s in results if v == "exact"]
                floor = self.floor(browser, keyboard, reader, page,
                                   min(times) if times else DELAYS[0])
                g = goal(key, floor)
                verdicts = [v for v, _ in results]
                met = (g is not None and len(times) == len(results) and max(times) <= g)
                row = {
                    "browser": ("Chromium" if kind == "chromium" else "Firefox") + " (Wayland)",
                    "page": LABELS[key], "kind": page_kind, "trials": len(results),
                    "exact": verdicts.count("exact"), "flagged": verdicts.count("flagged"),
                    "nothing": verdicts.count("nothing"), "wrong": verdicts.count("wrong"),
                    "median": "%.2f" % statistics.median(times) if times else "-",
                    "worst": "%.2f" % max(times) if times else "-",
                    "floor": "%.2f" % floor if floor is not None else "unknown",
                    "goal": "%.2f" % g if g is not None else "-",
                    "met": "-" if g is None else ("yes" if met else "no")}
                log("%(browser)s %(page)s %(kind)s: %(exact)d of %(trials)d exact, median %(median)s s, "
                    "worst %(worst)s s, floor %(floor)s s, goal %(goal)s s, met %(met)s" % row)
                self.rows.append(row)
        finally:
            browser.stop()

    def run(self):
        sway = Sway(self.work)
        keyboard = reader = None
        try:
            keyboard = Talker(sway, [self.args.probe, "keyboard"])
            reader = Talker(sway, [self.args.probe, "clipboard"])
            for kind in self.args.browsers:
                self.one_browser(sway, keyboard, reader, kind)
        finally:
            for helper in (keyboard, reader):
                if helper:
                    helper.stop()
            sway.stop()
            self.server.close()
        columns = ["browser", "page", "kind", "trials", "exact", "flagged", "nothing", "wrong",
                   "median", "worst", "floor", "goal", "met"]
        heads = ["browser", "page", "kind", "trials", "exact", "flagged", "nothing", "wrong",
                 "median s", "worst s", "floor s", "goal s", "goal met"]
        lines = ["| " + " | ".join(heads) + " |", "|" + "---|" * len(heads)]
        lines += ["| " + " | ".join(str(r[c]) for c in columns) + " |" for r in self.rows]
        table = "\n".join(lines) + "\n"
        with open(os.path.join(self.work, "wayland_bench.md"), "w") as f:
            f.write(table)
        print(table, flush=True)
        return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--app", required=True, help="the sourcecapture binary")
    parser.add_argument("--probe", required=True, help="the sc_wlprobe binary")
    parser.add_argument("--work", required=True, help="a scratch folder (emptied first)")
    parser.add_argument("--trials", type=int, default=3)
    parser.add_argument("--browsers", nargs="+", default=["chromium", "firefox"],
                        choices=["chromium", "firefox"])
    parser.add_argument("--sizes", nargs="+", default=list(SIZES), choices=list(SIZES))
    parser.add_argument("--kinds", nargs="+", default=list(KINDS), choices=list(KINDS))
    args = parser.parse_args()
    args.app = os.path.abspath(args.app)
    args.probe = os.path.abspath(args.probe)
    return Bench(args).run()


if __name__ == "__main__":
    sys.exit(main())
