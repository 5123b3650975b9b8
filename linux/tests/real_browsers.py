#!/usr/bin/env python3
"""SourceCapture's Linux edition against Debian's real Chromium and Firefox ESR: Xvfb with
openbox (and without a window manager), pages of ours served from 127.0.0.1, each browser
on a fresh profile. Checks outcomes only (the exact source, tabs, stray keys), with generous
time limits. Ends with the line "N passed, N failed"."""

import argparse
import contextlib
import json
import os
import shutil
import subprocess
import sys
import time
import traceback
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (App, Browser, Desktop, PageServer, Process, Sentinel, log, make_page,
                     normalise, wait_for)

NO_BROWSER = "No browser window was found."

PAGES = {
    "p10k.html": (10 * 1024, "Ten KB Grüße"),
    "p100k.html": (100 * 1024, "Hundred KB Straße"),
    "p1m.html": (1024 * 1024, None),  # no <title>: the browser titles the tab by its address
}


class Results:
    def __init__(self, work):
        self.passed = 0
        self.failed = []
        self.work = work
        self.desktop = None  # the display to photograph when a case fails

    def screenshot(self):
        if not self.desktop:
            return
        path = os.path.join(self.work, "failure-%d.png" % len(self.failed))
        with contextlib.suppress(Exception):
            self.desktop.run(["import", "-window", "root", path], timeout=30)
            print("   screenshot: " + path, flush=True)

    def case(self, name, checks, trace=None):
        bad = [what for what, ok in checks if not ok]
        if bad:
            self.failed.append(name)
            print("FAIL %s: %s" % (name, "; ".join(bad)), flush=True)
            self.screenshot()
            self.print_trace(trace)
        else:
            self.passed += 1
            print("PASS %s" % name, flush=True)

    @staticmethod
    def print_trace(path):
        """What the capture did, in milliseconds from the press (written by --report)."""
        if not path:
            return
        with contextlib.suppress(OSError):
            with open(path, encoding="utf-8", errors="replace") as f:
                print("   trace " + path + ":\n" + "".join("     " + line for line in f),
                      flush=True)

    def crashed(self, name):
        self.failed.append(name)
        print("FAIL %s: %s" % (name, traceback.format_exc().strip().splitlines()[-1]), flush=True)
        traceback.print_exc(file=sys.stdout)
        self.screenshot()


def chromium_tabs(browser):
    """The Chromium window's tabs through its local DevTools endpoint, or None."""
    port_file = os.path.join(browser.profile, "DevToolsActivePort")
    try:
        with open(port_file) as f:
            port = int(f.readline())
        with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port, timeout=5) as r:
            return [t["url"] for t in json.load(r) if t.get("type") == "page"]
    except (OSError, ValueError):
        return None


class Suite:
    def __init__(self, args):
        self.args = args
        self.work = os.path.abspath(args.work)
        self.results = Results(self.work)
        shutil.rmtree(self.work, ignore_errors=True)
        self.pages = os.path.join(self.work, "pages")
        os.makedirs(self.pages)
        self.sources = {}
        for name, (size, title) in PAGES.items():
            data = make_page(size, title, seed=len(name))
            with open(os.path.join(self.pages, name), "wb") as f:
                f.write(data)
            self.sources[name] = normalise(data.decode("utf-8"))
        self.server = PageServer(self.pages)

    def url(self, name):
        return self.server.url(name)

    def title_part(self, name):
        return PAGES[name][1] or name

    def start_browser(self, desktop, kind, page):
        extra = ["--remote-debugging-port=0"] if kind == "chromium" else []
        return Browser(desktop, kind, self.url(page), self.title_part(page), extra)

    # --- the checks of one capture ---------------------------------------------------------

    def after_capture(self, browser, sentinel, keys_before, title_before, tabs_before,
                      expected, got, outcome=None, app=None):
        checks = []
        if outcome is not None:
            checks.append(("outcome %r" % outcome.get("outcome"),
                           outcome.get("outcome") == "complete"))
        checks.append(("the text is the served source (%s of %d characters)" %
                       (len(got) if got is not None else "none", len(expected)), got == expected))
        # The source tab closes: the window's title goes back to the page's.
        title = wait_for(lambda: browser.title() == title_before, 10, 0.1)
        checks.append(("the browser's title is back to %r (now %r)" %
                       (title_before, browser.title()), bool(title)))
        checks.append(("the browser window is still there", browser.desktop.exists(browser.window)))
        if tabs_before is not None:
            tabs = wait_for(lambda: (lambda t: t if t == tabs_before else None)(
                chromium_tabs(browser)), 10, 0.2)
            checks.append(("the tabs are the page's alone (%r)" % chromium_tabs(browser),
                           bool(tabs)))
        checks.append(("no key reached the sentinel window", sentinel.count() == keys_before))
        if app is not None:
            checks.append(("the caption is Form1 again (%r)" % app.caption(),
                           app.caption() == "Form1"))
            if browser.desktop.wm:
                # Back in front at the end: active, and above the browser.
                desktop = browser.desktop
                checks.append(("SourceCapture's window is the active one",
                               desktop.active_window() == app.window))
                order = desktop.stacking()
                checks.append(("SourceCapture's window is above the browser's",
                               app.window in order and browser.window in order and
                               order.index(app.window) > order.index(browser.window)))
        return checks

    def button_case(self, name, desktop, app, browser, sentinel, page, focus_first=None):
        try:
            title_before = browser.title()
            tabs_before = chromium_tabs(browser) if browser.kind == "chromium" else None
            keys = sentinel.count()
            app.bring_up()
            if focus_first:
                desktop.activate(focus_first)
            outcome, text, _ = app.press_and_wait(180)
            checks = [("the capture ended", outcome is not None)]
            if outcome is not None:
                checks += self.after_capture(browser, sentinel, keys, title_before, tabs_before,
                                             self.sources[page], text, outcome, app)
            self.results.case(name, checks, app.report + ".trace")
        except Exception:
            self.results.crashed(name)

    def once_case(self, name, desktop, browser, sentinel, page, browser_name,
                  allow_flagged=False):
        try:
            title_before = browser.title()
            tabs_before = chromium_tabs(browser) if browser.kind == "chromium" else None
            keys = sentinel.count()
            out = os.path.join(self.work, name.replace(" ", "_").replace(":", "") + ".html")
            report = out[:-len(".html")]
            argv = [self.args.app, "--once", "--output", out, "--report", report]
            if browser_name:
                argv += ["--browser", browser_name]
            r = desktop.run(argv, timeout=180)
            got = None
            if os.path.exists(out):
                with open(out, encoding="utf-8") as f:
                    got = f.read()
            expected = self.sources[page]
            if allow_flagged and r.returncode == 2:
                # Firefox's source tab can stall on a prefix of a megabyte page while it is
                # copied (see the README's figures): then the outcome must be flagged, never
                # wrong: exit status 2, the message, and a true prefix written.
                print("   note: flagged as possibly incomplete (%s of %d characters)" %
                      (len(got) if got is not None else "none", len(expected)), flush=True)
                checks = [("the message on standard error",
                           "may be incomplete" in r.stderr.decode()),
                          ("a prefix of the source was written",
                           got is not None and 0 < len(got) < len(expected) and
                           expected.startswith(got))]
                expected = got
            else:
                checks = [("exit status %d (%s)" % (r.returncode,
                                                    r.stderr.decode()[-200:].strip()),
                           r.returncode == 0)]
            checks += self.after_capture(browser, sentinel, keys, title_before, tabs_before,
                                         expected, got)
            self.results.case(name, checks, report + ".trace")
        except Exception:
            self.results.crashed(name)

    def other_copy_case(self, name, desktop, app, browser, sentinel):
        try:
            title_before = browser.title()
            keys = sentinel.count()
            text = "Copied in another program: Grüße, 東京 😀"
            copier = subprocess.Popen([self.args.probe, "copy", text, "30"], env=desktop.env,
                                      stdout=subprocess.PIPE, start_new_session=True)
            try:
                copied = copier.stdout.readline().strip() == b"copied"
                shown = wait_for(lambda: app.shown() == text, 15, 0.1)
                time.sleep(1.0)  # long enough for a stray Ctrl+F4 to have closed a tab
                checks = [("the copy was made", copied),
                          ("Memo1 shows the copy (%r)" % (app.shown() or "")[:80], bool(shown)),
                          ("no tab was closed (title %r)" % browser.title(),
                           browser.title() == title_before),
                          ("no key reached the sentinel window", sentinel.count() == keys)]
            finally:
                copier.kill()
                copier.wait()
            self.results.case(name, checks)
        except Exception:
            self.results.crashed(name)

    # --- the sessions ----------------------------------------------------------------------

    def with_window_manager(self, only_two=False):
        desktop = Desktop(os.path.join(self.work, "openbox"), True, self.args.probe)
        self.results.desktop = desktop
        app = sentinel = None
        try:
            app = App(desktop, self.args.app, os.path.join(desktop.work, "report"))
            sentinel = Sentinel(desktop, self.args.probe)
            if not only_two:
                self.no_browser(desktop, app)
                for kind in self.args.browsers:
                    self.one_browser(desktop, app, sentinel, kind)
            if len(self.args.browsers) == 2:
                self.two_browsers(desktop, app, sentinel)
        finally:
            for p in (app, sentinel):
                if p:
                    p.stop()
            desktop.close()

    def no_browser(self, desktop, app):
        name = "no browser: --once says so, exit status 1"
        try:
            r = desktop.run([self.args.app, "--once"], timeout=60)
            self.results.case(name, [
                ("exit status %d" % r.returncode, r.returncode == 1),
                ("the message on standard error", NO_BROWSER in r.stderr.decode()),
                ("nothing on standard output", r.stdout == b"")])
        except Exception:
            self.results.crashed(name)
        name = "no browser: the button shows a message box"
        try:
            app.bring_up()
            outcome, _, _ = app.press_and_wait(60)
            boxes = wait_for(app.message_boxes, 5)
            self.results.case(name, [
                ("outcome %r" % (outcome or {}).get("outcome"),
                 (outcome or {}).get("outcome") == "nothing"),
                ("the message", NO_BROWSER in (outcome or {}).get("message", "")),
                ("a message box titled SourceCapture", bool(boxes))])
            app.dismiss_messages()
        except Exception:
            self.results.crashed(name)

    def one_browser(self, desktop, app, sentinel, kind):
        try:
            browser = self.start_browser(desktop, kind, "p10k.html")
        except Exception:
            self.results.crashed("%s: start on a fresh profile" % kind)
            return
        try:
            self.button_case("%s: the button captures a 10 KB page" % kind, desktop, app,
                             browser, sentinel, "p10k.html")
            if browser.open(self.url("p1m.html"), PAGES["p1m.html"][1]):
                time.sleep(3.0)  # a megabyte to load and lay out
                self.once_case("%s: --once captures a 1 MB page without a title" % kind,
                               desktop, browser, sentinel, "p1m.html", browser.exe_name,
                               allow_flagged=kind == "firefox")
            else:
                self.results.case("%s: --once, 1 MB page" % kind, [("the page opened", False)])
            if browser.open(self.url("p100k.html"), self.title_part("p100k.html")):
                time.sleep(1.0)
                # The sentinel over the browser and last in front before the press.
                self.button_case("%s: browser behind other windows, 100 KB" % kind, desktop,
                                 app, browser, sentinel, "p100k.html",
                                 focus_first=sentinel.window)
            else:
                self.results.case("%s: 100 KB page" % kind, [("the page opened", False)])
            self.other_copy_case("%s: another program's copy shows, no tab closed" % kind,
                                 desktop, app, browser, sentinel)
        finally:
            browser.stop()

    def two_browsers(self, desktop, app, sentinel):
        try:
            chromium = self.start_browser(desktop, "chromium", "p100k.html")
            firefox = self.start_browser(desktop, "firefox", "p10k.html")
        except Exception:
            self.results.crashed("two browsers: start")
            return
        try:
            firefox_title = firefox.title()
            desktop.activate(chromium.window)
            name = "two browsers: --once takes the topmost (Chromium), Firefox untouched"
            self.once_case(name, desktop, chromium, sentinel, "p100k.html", None)
            self.results.case(name + " (Firefox's title)",
                              [("Firefox's title %r" % firefox.title(),
                                firefox.title() == firefox_title)])
            chromium_title = chromium.title()
            desktop.activate(firefox.window)
            desktop.activate(app.window)
            name = "two browsers: the button takes the topmost (Firefox), Chromium untouched"
            self.button_case(name, desktop, app, firefox, sentinel, "p10k.html")
            self.results.case(name + " (Chromium's title)",
                              [("Chromium's title %r" % chromium.title(),
                                chromium.title() == chromium_title)])
        finally:
            chromium.stop()
            firefox.stop()

    def without_window_manager(self):
        desktop = Desktop(os.path.join(self.work, "bare"), False, self.args.probe)
        self.results.desktop = desktop
        app = sentinel = None
        try:
            app = App(desktop, self.args.app, os.path.join(desktop.work, "report"))
            sentinel = Sentinel(desktop, self.args.probe)
            for kind in self.args.browsers:
                try:
                    browser = self.start_browser(desktop, kind, "p100k.html")
                except Exception:
                    self.results.crashed("no window manager: %s start" % kind)
                    continue
                try:
                    # Without a window manager a click does not move the focus: it stays on
                    # the sentinel until the capture hands it to the browser.
                    self.button_case("no window manager: %s, the button, 100 KB" % kind,
                                     desktop, app, browser, sentinel, "p100k.html",
                                     focus_first=sentinel.window)
                    self.once_case("no window manager: %s, --once, 100 KB" % kind, desktop,
                                   browser, sentinel, "p100k.html", browser.exe_name)
                    if kind == self.args.browsers[-1]:
                        self.missing_key(desktop, browser, sentinel)
                finally:
                    browser.stop()
        finally:
            for p in (app, sentinel):
                if p:
                    p.stop()
            desktop.close()

    def missing_key(self, desktop, browser, sentinel):
        """A keymap without the U key: a clear error and no keys at all, never another key.
        It changes the display's keymap, so it runs last there."""
        name = "no window manager: a keymap without U says so and sends nothing"
        try:
            title_before = browser.title()
            keys = sentinel.count()
            desktop.activate(sentinel.window)  # a stray key would land here
            unmapped = desktop.run([self.args.probe, "unmap", "u"]).returncode == 0
            r = desktop.run([self.args.app, "--once"], timeout=60)
            time.sleep(1.0)
            self.results.case(name, [
                ("the key was taken out of the keymap", unmapped),
                ("exit status %d" % r.returncode, r.returncode == 1),
                ("the message names the key (%r)" % r.stderr.decode().strip(),
                 "no key for U" in r.stderr.decode()),
                ("no key reached the sentinel window", sentinel.count() == keys),
                ("the browser's tab is unchanged", browser.title() == title_before)])
        except Exception:
            self.results.crashed(name)

    def run(self):
        started = time.monotonic()
        try:
            sessions = {"openbox": self.with_window_manager, "bare": self.without_window_manager,
                        "two": lambda: self.with_window_manager(only_two=True)}
            for round in range(self.args.repeat):
                if self.args.repeat > 1:
                    log("round %d of %d" % (round + 1, self.args.repeat))
                for name in self.args.sessions:
                    try:
                        sessions[name]()
                    except Exception:
                        self.results.crashed(name)
        finally:
            self.server.close()
        r = self.results
        log("%.0f s" % (time.monotonic() - started))
        if r.failed:
            print("failed: " + ", ".join(r.failed))
        print("%d passed, %d failed" % (r.passed, len(r.failed)), flush=True)
        return 0 if not r.failed else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--app", required=True, help="the sourcecapture binary")
    parser.add_argument("--probe", required=True, help="the sc_xprobe binary")
    parser.add_argument("--work", required=True, help="a folder for pages, profiles, logs")
    parser.add_argument("--browsers", default="chromium,firefox",
                        help="a subset of chromium,firefox")
    parser.add_argument("--sessions", default="openbox,bare",
                        help="a subset of openbox (the window manager), bare (none) and two "
                             "(the two-browser cases alone, with openbox)")
    parser.add_argument("--repeat", type=int, default=1,
                        help="run the sessions this many times (to chase a rare failure)")
    args = parser.parse_args()
    args.browsers = [b for b in args.browsers.split(",") if b]
    args.sessions = [s for s in args.sessions.split(",") if s]
    for tool in ("Xvfb", "openbox", "xdotool", "chromium", "firefox-esr"):
        if not shutil.which(tool):
            print("missing: %s (scripts/common.sh lists the packages)" % tool)
            print("0 passed, 1 failed")
            return 1
    return Suite(args).run()


if __name__ == "__main__":
    sys.exit(main())
