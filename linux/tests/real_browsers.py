#!/usr/bin/env python3
"""SourceCapture's Linux edition against Debian's real Chromium and Firefox ESR: Xvfb with
openbox (and without a window manager), pages of ours served from 127.0.0.1, each browser
on a fresh profile. Besides pages of a few sizes, one page of each kind met on the web
(pages.py: a clock in the title, a page that keeps Ctrl+U, </html> inside a script, no
</html> at the end, text/plain and JSON, one long line, a slow server, a byte-order mark,
windows-1252, a redirect, two other tabs ...). Checks outcomes only (the exact source, the exit
status and message, the tabs before and after, keys that reached the page's tab as its own
script reports them, stray keys to another window), with generous time limits. Ends with the
line "N passed, N failed"."""

import argparse
import contextlib
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (App, Browser, Desktop, HotkeyApp, main_window, PageServer, Sentinel, Site, log, make_page,
                     read_outcome, wait_for)
from pages import Page, normalise, suite_pages
from cases import (FIELD_DESCRIPTIONS, FIELDS, FOCUS_IN_FIELD, FOCUS_KEYS, KEPT_FOCUS_KEYS,
                   KEYS_OF_THE_HOTKEY, KEYS_OF_THE_PRESS, NO_BROWSER, NO_SOURCE_TAB, TAKEN, TYPED,
                   Results, doubled_reference, field_checks, field_state, first_difference)

PAGES = {
    "p10k.html": (10 * 1024, "Ten KB Grüße"),
    "p100k.html": (100 * 1024, "Hundred KB Straße"),
    "p1m.html": (1024 * 1024, None),  # no <title>: the browser titles the tab by its address
}

# The pages of every kind the suite visits after the sizes above, in this order, and how
# long a capture of each may take (generous: these are not timings).
KINDS = ["clock.html", "guarded.html", "leading-blank.html", "bom.html", "upper.html",
         "cjk.html", "cp1252.html", "characters.html", "moved-here.html", "no-end-body.html", "notes.txt",
         "data.json", "slow.html", "no-end-comment.html", "html-in-text.html", "one-line.html",
         "step-reference.html", "user-tab.html"]
DESCRIPTIONS = {
    "clock.html": "the button captures a page whose title is a clock",
    "guarded.html": "a page that keeps Ctrl+U: Firefox's gets no other key, exit status 1; "
                    "Chromium's Ctrl+U goes from the address bar, the source captured",
    "leading-blank.html": "blank lines before the doctype",
    "bom.html": "a byte-order mark (the copy leaves it out)",
    "upper.html": "</HTML> and blank lines at the end",
    "cjk.html": "300 KB of CJK text",
    "cp1252.html": "windows-1252, the charset in the header only",
    "characters.html": "every class of character, no-break spaces in text, attribute, "
                       "comment, script and style",
    "moved-here.html": "a page reached by a 302 redirect",
    "no-end-body.html": "a page that ends with </body>, no </html>",
    "notes.txt": "a text/plain document",
    "data.json": "a JSON document",
    "slow.html": "512 KB from a server sending 256 KB/s",
    "no-end-comment.html": "1.2 MB ending with a comment after </body>, no </html>",
    "html-in-text.html": "2.2 MB with </html> in a script string at the 1 and 2 MiB steps",
    "one-line.html": "a 1 MB page on a single line",
    "step-reference.html": "2.1 MB with character references cut by the 1 and 2 MiB load steps",
    "user-tab.html": "the user's tab beside two other tabs",
}
LIMITS = {"one-line.html": 400, "html-in-text.html": 240, "no-end-comment.html": 180,
          "step-reference.html": 240}


class Suite:
    def __init__(self, args):
        self.args = args
        self.work = os.path.abspath(args.work)
        self.results = Results(self.work)
        shutil.rmtree(self.work, ignore_errors=True)
        folder = os.path.join(self.work, "pages")
        os.makedirs(folder)
        self.site = Site(folder)
        self.pages = {}
        for name, (size, title) in PAGES.items():
            data = make_page(size, title, seed=len(name))
            self.pages[name] = Page(name, data, normalise(data.decode("utf-8")), title,
                                    reports_keys=False)
        self.pages.update(suite_pages())
        for page in self.pages.values():
            with open(os.path.join(folder, page.name), "wb") as f:
                f.write(page.data)
            if page.content_type:
                self.site.types[page.name] = page.content_type
            if page.rate:
                self.site.rates[page.name] = page.rate
            if page.entry != page.name:
                self.site.redirects[page.entry] = page.name
        self.server = PageServer(folder, self.site)

    def url(self, name):
        return self.server.url(name)

    def address(self, page):
        """The page's address as its source tab's title shows it (Chromium leaves the scheme
        out of some): host, port and path."""
        return self.url(page.name).split("://", 1)[1]

    def start_browser(self, desktop, kind, name):
        extra = ["--remote-debugging-port=0"] if kind == "chromium" else []
        page = self.pages[name]
        return Browser(desktop, kind, self.url(page.entry), page.title or name, extra)

    def open_page(self, browser, page, new_tab=False):
        """Shows `page` in the browser's active tab (or a new one) and waits until it has
        loaded: its script's pageshow, or for a document without script the server having
        sent it; then gives the page the keyboard focus (as a user reading it has)."""
        mark, served = self.site.mark(), len(self.site.served)
        if page.reports_keys:
            loaded = lambda: self.site.events_since(mark, page.name) and any(
                e["kind"] == "show" for e in self.site.events_since(mark, page.name))
        else:
            loaded = lambda: page.name in self.site.served_since(served)
        if not browser.open(self.url(page.entry), loaded=loaded, new_tab=new_tab):
            return False
        time.sleep(0.5 + len(page.data) / (1 << 20))  # layout of a large page
        return self.focus(browser, page)

    def focus(self, browser, page):
        if not page.reports_keys:
            return True
        mark = self.site.mark()
        return browser.focus_page(lambda: any(
            e["kind"] == "keydown" and e.get("key") == "Shift"
            for e in self.site.events_since(mark, page.name)))

    # --- the checks of one capture ---------------------------------------------------------

    @staticmethod
    def source_tab_title(browser, title):
        """Whether a window title is a source tab's (Chromium "view-source:…", Firefox the
        address with its scheme)."""
        return title is not None and (title.startswith("view-source:") or (
            browser.kind == "firefox" and title.startswith(("http://", "https://"))))

    def page_title(self, browser, page, title_before):
        """A predicate: the window's title shows the page's tab again."""
        if page.clock:
            return lambda t: bool(t) and page.title in t and not self.source_tab_title(browser, t)
        return lambda t: t == title_before

    def after_capture(self, browser, page, sentinel, before, got, outcome=None, app=None,
                      expect_text=True, press_keys=KEYS_OF_THE_PRESS):
        """The checks after a capture of `page`; `before` is what was seen before the press:
        title, tabs, the sentinel's count, the server's event mark, the time."""
        checks = []
        ended = time.monotonic()
        if outcome is not None:
            checks.append(("outcome %r" % outcome.get("outcome"),
                           outcome.get("outcome") == "complete"))
        if expect_text:
            expected = page.expected
            doubled = doubled_reference(expected, got) if browser.kind == "chromium" else None
            if doubled is not None:
                print("   note: Chromium's own source view doubled %d characters after the "
                      "character reference at %d" % (len(got) - len(expected), doubled),
                      flush=True)
            checks.append(("the text is the served source (%s of %d characters%s)" % (
                len(got) if got is not None else "none", len(expected),
                first_difference(expected, got)), got == expected or doubled is not None))
        # The source tab closes: the window's title goes back to the page's.
        is_page = self.page_title(browser, page, before["title"])
        title = wait_for(lambda: is_page(browser.title()), 10, 0.1)
        checks.append(("the browser's title is the page's again (was %r, now %r)" %
                       (before["title"], browser.title()), bool(title)))
        checks.append(("the browser window is still there", browser.desktop.exists(browser.window)))
        if before["tabs"] is not None:
            tabs = browser.tabs_after(ended, before["tabs"])
            checks.append(("the tabs are those before the press (%r, before %r)" %
                           (tabs, before["tabs"]), tabs == before["tabs"]))
        else:
            checks.append(("the browser's tabs could be read before the press", False))
        checks.append(("no key reached the sentinel window", sentinel.count() == before["keys"]))
        press_keys = tuple(press_keys) + FOCUS_KEYS
        if page.reports_keys:
            events = self.site.events_since(before["events"], page.name)
            keys = [e.get("key") for e in events
                    if e["kind"] == "keydown" and e.get("key") not in press_keys]
            checks.append(("no key but Ctrl+U reached the page's tab (it got %r)" % keys,
                           not keys))
            with_alt = [e.get("key") for e in events if e["kind"] == "keydown" and
                        e.get("alt") == "1" and e.get("key") not in ("Alt", "Control")]
            checks.append(("no key reached the page's tab with Alt down (%r)" % with_alt,
                           not with_alt))
            checks.append(("the page's tab was not closed",
                           not any(e["kind"] == "hide" for e in events)))
        if app is not None:
            checks.append(("the caption is SourceCapture again (%r)" % app.caption(),
                           app.caption() == "SourceCapture"))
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

    def before_press(self, browser, page):
        tabs = browser.tabs()
        if browser.kind != "chromium":
            # Firefox writes its tabs about 2 s after a change: wait for the page's tab.
            address = self.url(page.name)
            tabs = wait_for(lambda: (lambda t: t if t and address in t else None)(
                browser.tabs()), 10, 0.2) or tabs
        return {"title": browser.title(), "tabs": tabs, "events": self.site.mark(),
                "time": time.monotonic()}

    def button_case(self, name, desktop, app, browser, sentinel, page, focus_first=None):
        page = self.pages[page] if isinstance(page, str) else page
        try:
            before = self.before_press(browser, page)
            before["keys"] = sentinel.count()
            app.bring_up()
            if focus_first:
                desktop.activate(focus_first)
            outcome, text, _ = app.press_and_wait(180)
            checks = [("the capture ended", outcome is not None)]
            if outcome is not None:
                checks += self.after_capture(browser, page, sentinel, before, text, outcome,
                                             app)
            self.results.case(name, checks, app.report + ".trace")
        except Exception:
            self.results.crashed(name)

    def once_case(self, name, desktop, browser, sentinel, page, browser_name,
                  allow_flagged=False, expect_nothing=False, limit=180, message=NO_SOURCE_TAB,
                  more=None, press_keys=KEYS_OF_THE_PRESS):
        """--once against the browser: the source exactly, exit status 0 and nothing on
        standard error; or with expect_nothing exit status 1, the message (by default that the
        browser did not open the source), and nothing written. `more(before)` adds checks."""
        page = self.pages[page] if isinstance(page, str) else page
        try:
            before = self.before_press(browser, page)
            before["keys"] = sentinel.count()
            out = os.path.join(self.work, name.replace(" ", "_").replace(":", "")
                               .replace("/", "_").replace(",", "") + ".out")
            report = out[:-len(".out")]
            with contextlib.suppress(FileNotFoundError):
                os.remove(out)
            argv = [self.args.app, "--once", "--output", out, "--report", report]
            if browser_name:
                argv += ["--browser", browser_name]
            try:
                r = desktop.run(argv, timeout=limit)
            except subprocess.TimeoutExpired:
                self.results.case(name, [("the capture ended within %d s (it was stopped; "
                                          "it wrote no trace)" % limit, False)])
                return
            stderr = r.stderr.decode(errors="replace").strip()
            got = None
            if os.path.exists(out):
                with open(out, encoding="utf-8") as f:
                    got = f.read()
            expected = page.expected
            if expect_nothing:
                checks = [("exit status %d (%s)" % (r.returncode, stderr[-200:]),
                           r.returncode == 1),
                          ("the message says %r (%r)" % (message, stderr), message in stderr),
                          ("nothing was written", got is None)]
            elif allow_flagged and r.returncode == 2:
                # Firefox's source tab can stall on a prefix of a megabyte page while it is
                # copied (see the README's figures): then the outcome must be flagged, never
                # wrong: exit status 2, the message, and a true prefix written.
                print("   note: flagged as possibly incomplete (%s of %d characters)" %
                      (len(got) if got is not None else "none", len(expected)), flush=True)
                checks = [("the message on standard error", "may be incomplete" in stderr),
                          ("a prefix of the source was written",
                           got is not None and 0 < len(got) < len(expected) and
                           expected.startswith(got))]
                page = Page(page.name, page.data, got, page.title,
                            reports_keys=page.reports_keys, clock=page.clock)
            elif r.returncode == 3 and browser.kind == "chromium":
                # Chromium's source view repeated part of a character reference that a load
                # chunk cut (its own fault, in every flavour): the capture must say so, with
                # the place, and show the copy as the view has it.
                print("   note: flagged as possibly altered by the browser", flush=True)
                checks = [("the message says the source may be altered (%r)" % stderr[-300:],
                           "may be altered by the browser" in stderr and " at line " in stderr),
                          ("the text is the source with the view's repeat",
                           doubled_reference(expected, got) is not None)]
            else:
                said = "%s: complete, " % self.address(page)
                checks = [("exit status %d (%s)" % (r.returncode, stderr[-200:]),
                           r.returncode == 0),
                          ("standard error names the page and the outcome, and nothing else "
                           "(%r)" % stderr[-200:],
                           stderr.count("\n") == 0 and said in stderr)]
            checks += self.after_capture(browser, page, sentinel, before, got,
                                         expect_text=not expect_nothing, press_keys=press_keys)
            if more:
                checks += more(before)
            self.results.case(name, checks, report + ".trace")
        except Exception:
            self.results.crashed(name)

    def other_copy_case(self, name, desktop, app, browser, sentinel):
        try:
            title_before = browser.title()
            # The user copies in another program's window and types on: the copy shows in
            # Memo1, and the keys stay with that window (the sentinel stands for it).
            desktop.activate(sentinel.window)
            keys = sentinel.count()
            text = "Copied in another program: Grüße, 東京 😀"
            copier = subprocess.Popen([self.args.probe, "copy", text, "30"], env=desktop.env,
                                      stdout=subprocess.PIPE, start_new_session=True)
            try:
                copied = copier.stdout.readline().strip() == b"copied"
                shown = wait_for(lambda: app.shown() == text, 15, 0.1)
                time.sleep(1.0)  # long enough for a stray Ctrl+F4 to have closed a tab
                stray = sentinel.count() - keys
                front = desktop.active_window()
                desktop.xdotool("key", "x")
                typed = wait_for(lambda: sentinel.count() > keys + stray, 10, 0.1)
                checks = [("the copy was made", copied),
                          ("Memo1 shows the copy (%r)" % (app.shown() or "")[:80], bool(shown)),
                          ("no tab was closed (title %r)" % browser.title(),
                           browser.title() == title_before),
                          ("no key reached the sentinel window", stray == 0),
                          ("the window in front kept the front (%s, not %s)" % (
                              front, sentinel.window), front == sentinel.window),
                          ("the key typed next reached it", bool(typed))]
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

    def page_session(self):
        """The pages of every kind, with openbox, on a display of their own: SourceCapture's
        window runs only for the case that clicks its button (an idle window shows every copy
        and comes to the front, which a --once capture beside it would have to undo)."""
        self.sentinel_session("pages", self.page_kinds)

    def sentinel_session(self, name, cases, services=False):
        """`cases(desktop, sentinel, kind)` for each browser, with openbox and the sentinel
        window, on a display of its own named `name`; with `services`, a session bus,
        a notification service and a tray as well."""
        desktop = Desktop(os.path.join(self.work, name), True, self.args.probe)
        self.results.desktop = desktop
        sentinel = None
        try:
            if services:
                desktop.start_services()
            sentinel = Sentinel(desktop, self.args.probe)
            for kind in self.args.browsers:
                cases(desktop, sentinel, kind)
        finally:
            if sentinel:
                sentinel.stop()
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
        name = "no browser: a press that fails leaves the text that was shown"
        try:
            text = "Shown before the press: Grüße, 東京 😀"
            copier = subprocess.Popen([self.args.probe, "copy", text, "30"], env=desktop.env,
                                      stdout=subprocess.PIPE, start_new_session=True)
            try:
                shown = wait_for(lambda: app.shown() == text, 15, 0.1)
                app.bring_up()
                outcome, kept, _ = app.press_and_wait(60)
                app.dismiss_messages()
            finally:
                copier.kill()
                copier.wait()
            self.results.case(name, [
                ("the text showed first", bool(shown)),
                ("outcome %r" % (outcome or {}).get("outcome"),
                 (outcome or {}).get("outcome") == "nothing"),
                ("the text is still there (%r)" % (kept or "")[:80], kept == text)])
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
            if browser.open(self.url("p1m.html"), self.pages["p1m.html"].title):
                time.sleep(3.0)  # a megabyte to load and lay out
                self.once_case("%s: --once captures a 1 MB page without a title" % kind,
                               desktop, browser, sentinel, "p1m.html", browser.exe_name,
                               allow_flagged=kind == "firefox")
            else:
                self.results.case("%s: --once, 1 MB page" % kind, [("the page opened", False)])
            if browser.open(self.url("p100k.html"), self.pages["p100k.html"].title):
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

    def page_kinds(self, desktop, sentinel, kind):
        """One page of each kind met on the web (pages.py), in one browser, one after the
        other in the same tab; the last beside two other tabs."""
        names = [n for n in KINDS if not self.args.pages or n in self.args.pages]
        if not names:
            return
        try:
            browser = self.start_browser(desktop, kind, names[0])
        except Exception:
            self.results.crashed("%s: start on a fresh profile" % kind)
            return
        try:
            for i, name in enumerate(names):
                page = self.pages[name]
                case = "%s: %s" % (kind, DESCRIPTIONS[name])
                if name == "user-tab.html":
                    opened = all(self.open_page(browser, self.pages[other], new_tab=True)
                                 for other in ("other-tab-1.html", "other-tab-2.html"))
                    opened = opened and self.open_page(browser, page, new_tab=True)
                elif i == 0:
                    time.sleep(0.5 + len(page.data) / (1 << 20))
                    opened = self.focus(browser, page)
                else:
                    opened = self.open_page(browser, page)
                if not opened:
                    self.results.case(case, [("the page opened and took the focus", False)])
                    continue
                if name == "clock.html":
                    app = App(desktop, self.args.app, os.path.join(desktop.work, "report"))
                    try:
                        self.button_case(case, desktop, app, browser, sentinel, page)
                    finally:
                        app.stop()
                else:
                    if name == "guarded.html" and kind == "chromium":
                        # The page's key handler never sees Chromium's Ctrl+U, which goes from
                        # the address bar.
                        page = Page(page.name, page.data, normalise(page.data.decode("utf-8")),
                                    page.title, clock=page.clock)
                    self.once_case(case, desktop, browser, sentinel, page, browser.exe_name,
                                   expect_nothing=page.expected is None,
                                   limit=LIMITS.get(name, 120))
                self.tidy(browser)
        finally:
            browser.stop()

    def tidy(self, browser):
        """After a case that left a source tab in front, closes it, so that the next case
        starts from the page's tab (the case has already failed)."""
        for _ in range(3):
            if not self.source_tab_title(browser, browser.title()):
                return
            log("closing a source tab left in front: %r" % browser.title())
            browser.desktop.activate(browser.window)
            browser.desktop.xdotool("key", "ctrl+F4")
            wait_for(lambda: not self.source_tab_title(browser, browser.title()), 5, 0.1)

    # --- captures one after another -----------------------------------------------------

    def repeat_session(self):
        """Presses in every order on a 2.5 MB page (a second press while a capture runs,
        --once right after --once, five captures in a row), with openbox, on a display of its
        own."""
        self.sentinel_session("repeat", self.repeat_cases)

    def repeat_cases(self, desktop, sentinel, kind):
        page = self.pages["repeat.html"]
        try:
            browser = self.start_browser(desktop, kind, page.name)
        except Exception:
            self.results.crashed("%s: start on a fresh profile" % kind)
            return
        app = None
        try:
            time.sleep(0.5 + len(page.data) / (1 << 20))  # layout of a large page
            if not self.focus(browser, page):
                self.results.case("%s: captures one after another" % kind,
                                  [("the page took the focus", False)])
                return
            app = App(desktop, self.args.app, os.path.join(desktop.work, "repeat-" + kind))
            self.second_press_case(desktop, app, browser, sentinel, page)
            self.tidy(browser)
            # --once runs with no window of ours beside it: an idle window shows every copy and
            # comes to the front, the address bar's copy of the other's focus keys among them.
            app.stop()
            app = None
            self.once_twice_case(desktop, browser, sentinel, page)
            self.tidy(browser)
            app = App(desktop, self.args.app, os.path.join(desktop.work, "row-" + kind))
            self.in_a_row_case(desktop, app, browser, sentinel, page, 5)
            self.tidy(browser)
        finally:
            if app:
                app.stop()
            browser.stop()

    def final_outcome(self, app, timeout):
        """The outcome of the capture the latest press started (a capture that a press ended
        writes its own, "cancelled", first)."""
        path = app.report + ".outcome"
        read = lambda: read_outcome(path) if os.path.exists(path) else None
        got = wait_for(lambda: (lambda o: o if o and o.get("outcome") != "cancelled" else None)(
            read()), timeout, 0.1)
        return got or read()

    def second_press_case(self, desktop, app, browser, sentinel, page):
        name = "%s: a second press while a 2.5 MB capture runs ends in a whole capture" % \
            browser.kind
        try:
            before = self.before_press(browser, page)
            before["keys"] = sentinel.count()
            for stale in (app.report + ".outcome", app.report + ".trace"):
                with contextlib.suppress(FileNotFoundError):
                    os.remove(stale)
            app.bring_up()
            app.click_button()
            # The second press once the source tab shows, while it loads or is copied.
            shown = wait_for(lambda: self.source_tab_title(browser, browser.title()), 30, 0.05)
            time.sleep(1.0)
            running = not os.path.exists(app.report + ".outcome")
            app.click_button()
            outcome = self.final_outcome(app, 180)
            checks = [("the source tab showed after the first press", bool(shown)),
                      ("the first capture still ran at the second press", running),
                      ("the capture ended", outcome is not None)]
            if outcome is not None:
                checks += self.after_capture(browser, page, sentinel, before, app.shown(),
                                             outcome, app)
            self.results.case(name, checks, app.report + ".trace")
        except Exception:
            self.results.crashed(name)

    def once_twice_case(self, desktop, browser, sentinel, page):
        """--once, and a second --once as soon as the first has exited."""
        name = "%s: --once right after --once on a 2.5 MB page: both exact" % browser.kind
        try:
            before = self.before_press(browser, page)
            before["keys"] = sentinel.count()
            runs = []
            for i in (1, 2):
                out = os.path.join(self.work, "repeat-once-%s-%d" % (browser.kind, i))
                with contextlib.suppress(FileNotFoundError):
                    os.remove(out + ".out")
                r = desktop.run([self.args.app, "--once", "--output", out + ".out", "--report",
                                 out, "--browser", browser.exe_name], timeout=180)
                got = None
                if os.path.exists(out + ".out"):
                    with open(out + ".out", encoding="utf-8") as f:
                        got = f.read()
                runs.append((r, got, out))
            checks = []
            for i, (r, got, _) in enumerate(runs, 1):
                stderr = r.stderr.decode(errors="replace").strip()
                checks.append(("--once %d: exit status %d (%s)" % (i, r.returncode, stderr[-200:]),
                               r.returncode == 0))
                checks.append(("--once %d: the text is the served source (%s of %d characters%s)"
                               % (i, len(got) if got is not None else "none", len(page.expected),
                                  first_difference(page.expected, got)), got == page.expected))
            checks += self.after_capture(browser, page, sentinel, before, runs[-1][1],
                                         expect_text=False)
            failed = next((out for r, _, out in runs if r.returncode != 0), runs[-1][2])
            self.results.case(name, checks, failed + ".trace")
        except subprocess.TimeoutExpired:
            self.results.case(name, [("each --once ended within 180 s", False)])
        except Exception:
            self.results.crashed(name)

    def in_a_row_case(self, desktop, app, browser, sentinel, page, count):
        """The button pressed again as soon as each capture has ended."""
        name = "%s: %d captures of a 2.5 MB page in a row, each pressed as the one before " \
               "ended: all exact" % (browser.kind, count)
        try:
            before = self.before_press(browser, page)
            before["keys"] = sentinel.count()
            checks = []
            app.bring_up()  # after --once the browser is in front; each end brings Form1 back
            for i in range(1, count + 1):
                outcome, text, _ = app.press_and_wait(180)
                checks.append(("capture %d: outcome %r" % (i, (outcome or {}).get("outcome")),
                               (outcome or {}).get("outcome") == "complete"))
                checks.append(("capture %d: the text is the served source (%s of %d characters"
                               "%s)" % (i, len(text) if text is not None else "none",
                                        len(page.expected), first_difference(page.expected, text)),
                               text == page.expected))
                if not checks[-1][1] or not checks[-2][1]:
                    break
            checks += self.after_capture(browser, page, sentinel, before, app.shown(), None,
                                         app, expect_text=False)
            self.results.case(name, checks, app.report + ".trace")
        except Exception:
            self.results.crashed(name)
    # --- text fields ---------------------------------------------------------------------

    def field_session(self):
        """A focused text field with text the user typed, of each kind, in each browser, with
        openbox, on a display of its own: the capture exact and the field as it was."""
        self.sentinel_session("fields", self.field_cases)

    def field_state(self, page, since, want=None):
        return field_state(self.site, page, since, want)

    def type_into_field(self, browser, page):
        """Types TYPED through XTest into the page's field, which took the focus as the page
        loaded; true once the page reports the field focused and holding it."""
        mark = self.site.mark()
        if not self.field_state(page, mark, lambda e: e.get("focused") == "1"):
            return False
        browser.desktop.activate(browser.window)
        browser.desktop.xdotool("type", "--delay", "40", TYPED)
        return bool(self.field_state(page, mark, lambda e: e.get("value") == TYPED))

    def field_cases(self, desktop, sentinel, kind):
        names = [n for n in FIELDS if not self.args.pages or n in self.args.pages]
        if not names:
            return
        try:
            browser = self.start_browser(desktop, kind, names[0])
        except Exception:
            self.results.crashed("%s: start on a fresh profile" % kind)
            return
        try:
            for i, name in enumerate(names):
                page = self.pages[name]
                case = "%s: %s" % (kind, FIELD_DESCRIPTIONS[name])
                mark = self.site.mark()
                opened = i == 0 or browser.open(self.url(name), loaded=lambda: any(
                    e["kind"] == "state" for e in self.site.events_since(mark, page.field)))
                if not opened or not self.type_into_field(browser, page):
                    self.results.case(case, [("the page opened and the text was typed into "
                                              "its focused field", False)])
                    continue
                # Ctrl+L reaches a page that keeps it, and its field keeps the focus: no
                # Ctrl+U then, and the user reads what to do.
                kept = name == "field-keeps-focus.html"
                self.once_case(case, desktop, browser, sentinel, page, browser.exe_name,
                               expect_nothing=kept, message=FOCUS_IN_FIELD,
                               more=lambda before: self.field_checks(browser, page, before),
                               press_keys=KEYS_OF_THE_PRESS + (KEPT_FOCUS_KEYS if kept else ()))
                self.tidy(browser)
        finally:
            browser.stop()

    def field_checks(self, browser, page, before):
        return field_checks(self.site, page, before)

    # --- the hotkey ----------------------------------------------------------------------

    def hotkey_session(self):
        """The hotkey (a real XTest key press, as xdotool makes it) against each browser, with
        openbox, on a display of its own (only one program can grab a combination)."""
        self.sentinel_session("hotkey", self.hotkey_cases, services=True)

    def hotkey_cases(self, desktop, sentinel, kind):
        page = self.pages["hotkey.html"]
        try:
            browser = self.start_browser(desktop, kind, page.name)
        except Exception:
            self.results.crashed("%s: start on a fresh profile" % kind)
            return
        try:
            self.stdout_case("%s: --once without --output writes the source to standard "
                             "output" % kind, desktop, browser, sentinel, page)
            self.unwritable_output_case(desktop, browser, sentinel, page)
            self.hotkey_save_cases(desktop, browser, sentinel, page)
            self.hotkey_shows_window_case(desktop, browser, sentinel, page)
            self.hotkey_window_cases(desktop, browser, sentinel, page)
        finally:
            browser.stop()

    def stdout_case(self, name, desktop, browser, sentinel, page):
        try:
            if not self.focus(browser, page):
                self.results.case(name, [("the page took the focus", False)])
                return
            before = self.before_press(browser, page)
            before["keys"] = sentinel.count()
            r = desktop.run([self.args.app, "--once", "--browser", browser.exe_name],
                            timeout=120)
            stderr = r.stderr.decode(errors="replace")
            got = r.stdout.decode("utf-8", errors="replace")
            checks = [("exit status %d" % r.returncode, r.returncode == 0),
                      ("standard error names the page (%r)" % stderr[-200:],
                       "%s: complete, " % self.address(page) in stderr)]
            checks += self.after_capture(browser, page, sentinel, before, got)
            self.results.case(name, checks)
        except Exception:
            self.results.crashed(name)

    def unwritable_output_case(self, desktop, browser, sentinel, page):
        """--output into a folder that cannot be written: status 73 and the reason before any
        key goes out (the folder is immutable, which root cannot write past either)."""
        name = "%s: --output into a read-only folder is refused before any key" % browser.kind
        folder = os.path.join(desktop.work, "read-only")
        os.makedirs(folder, exist_ok=True)
        locked = subprocess.run(["chattr", "+i", folder], capture_output=True).returncode == 0
        if not locked:
            os.chmod(folder, 0o555)
        try:
            if not self.focus(browser, page):
                self.results.case(name, [("the page took the focus", False)])
                return
            before = self.before_press(browser, page)
            keys = sentinel.count()
            r = desktop.run([self.args.app, "--once", "--browser", browser.exe_name,
                             "--output", os.path.join(folder, "out.html")], timeout=60)
            time.sleep(1.0)  # a key sent after all would have landed by now
            stderr = r.stderr.decode(errors="replace")
            got = [e.get("key") for e in self.site.events_since(before["events"], page.name)
                   if e["kind"] == "keydown"]
            self.results.case(name, [
                ("exit status %d (%r)" % (r.returncode, stderr), r.returncode == 73),
                ("the reason (%r)" % stderr, "cannot be written" in stderr),
                ("no key reached the page (%r)" % got, not got),
                ("no key reached the sentinel window", sentinel.count() == keys),
                ("the page's title is unchanged (%r)" % browser.title(),
                 browser.title() == before["title"])])
        except Exception:
            self.results.crashed(name)
        finally:
            if locked:
                subprocess.run(["chattr", "-i", folder])
            os.chmod(folder, 0o755)

    def saved_files(self, folder):
        return sorted(n for n in os.listdir(folder) if not n.startswith("."))

    def hotkey_save_cases(self, desktop, browser, sentinel, page):
        kind = browser.kind
        folder = os.path.join(desktop.work, "saved-" + kind)
        shutil.rmtree(folder, ignore_errors=True)  # a round before (--repeat) saved there
        os.makedirs(folder)
        report = os.path.join(desktop.work, "hotkey-" + kind)
        app = None
        name = "%s: --hotkey, keys held then let go: the capture waits, then saves the exact " \
               "source in --save-dir, the browser left in front" % kind
        try:
            app = HotkeyApp(desktop, self.args.app, report,
                            ["--save-dir", folder, "--browser", browser.exe_name])
            if not app.ready or not self.focus(browser, page):
                self.results.case(name, [("the hotkey was grabbed (%r)" % app.said(), app.ready),
                                         ("the page took the focus", False)])
                return
            before = self.before_press(browser, page)
            before["keys"] = sentinel.count()
            # The user's hand on Ctrl and Alt after the U: nothing may go to the browser yet.
            desktop.xdotool("keydown", "ctrl+alt+u")
            time.sleep(0.3)
            desktop.xdotool("keyup", "u")
            time.sleep(2.0)
            held = [e.get("key") for e in self.site.events_since(before["events"], page.name)
                    if e["kind"] == "keydown"]
            saved_early = self.saved_files(folder)
            desktop.xdotool("keyup", "alt")
            desktop.xdotool("keyup", "ctrl")
            said = wait_for(lambda: "saved to" in app.said(), 120, 0.1)
            files = self.saved_files(folder)
            got = None
            if len(files) == 1:
                with open(os.path.join(folder, files[0]), encoding="utf-8") as f:
                    got = f.read()
            pattern = r"^127\.0\.0\.1_%d_hotkey-\d{8}-\d{6}\.html$" % self.server.port
            checks = [
                ("while Ctrl and Alt were held no key of the capture's went out (the page got "
                 "%r)" % held, all(k in ("Control", "Alt") for k in held)),
                ("nothing was saved while they were held (%r)" % saved_early, not saved_early),
                ("the capture ended and said where it saved (%r)" % app.said()[-300:],
                 bool(said)),
                ("standard error names the page (%r)" % app.said()[-300:],
                 "%s: complete, " % self.address(page) in app.said()),
                ("one file, named from the address and the time (%r)" % files,
                 len(files) == 1 and bool(re.match(pattern, files[0])))]
            outcome = read_outcome(report + ".outcome") if os.path.exists(
                report + ".outcome") else {}
            checks += self.after_capture(browser, page, sentinel, before, got, outcome,
                                         press_keys=KEYS_OF_THE_HOTKEY)
            checks.append(("the browser is still the active window (no other window came up)",
                           desktop.active_window() == browser.window))
            self.results.case(name, checks, report + ".trace")

            name = "%s: --hotkey: the capture's notification names the page, its size, the " \
                   "outcome and the file" % kind
            told = wait_for(lambda: [n for n in desktop.notifications()
                                     if n[0].startswith("Page source captured")], 20, 0.2)
            body = told[-1][1] if told else ""
            path = os.path.join(folder, files[0]) if files else "?"
            self.results.case(name, [
                ("a notification (%r)" % desktop.notifications()[-3:], bool(told)),
                ("its summary says complete (%r)" % (told[-1][0] if told else None),
                 bool(told) and told[-1][0] == "Page source captured"),
                ("its body names the address, the size and the file (%r)" % body,
                 body == "%s\n%s characters\nSaved to %s" % (
                     self.url(page.name), "{:,}".format(len(page.expected.encode("utf-16-le")) // 2), path))])

            name = "%s: the tray's Capture now saves the browser's page" % kind
            saved = self.saved_files(folder)
            before = self.before_press(browser, page)
            before["keys"] = sentinel.count()
            icon = wait_for(lambda: desktop.tray_icon(app.process.pid), 20, 0.2)
            if icon:
                desktop.xdotool("mousemove", "--window", icon, 5, 5)
                desktop.xdotool("click", "3")
                time.sleep(1.0)  # the menu opens
                desktop.xdotool("key", "Down", "Return")  # its first entry: Capture Now
            said = wait_for(lambda: len(self.saved_files(folder)) > len(saved), 120, 0.1)
            new = [f for f in self.saved_files(folder) if f not in saved]
            got = None
            if len(new) == 1:
                with open(os.path.join(folder, new[0]), encoding="utf-8") as f:
                    got = f.read()
            checks = [("the icon is in the tray", bool(icon)),
                      ("one more file (%r)" % new, bool(said) and len(new) == 1)]
            checks += self.after_capture(browser, page, sentinel, before, got)
            self.results.case(name, checks, report + ".trace")

            name = "%s: --hotkey, a second press saves a second file, the first untouched" % kind
            first = files[0] if files else None
            # Counted from here: the tray's capture saved a file and said so too.
            earlier = self.saved_files(folder)
            told = app.said().count("saved to")
            before = self.before_press(browser, page)
            before["keys"] = sentinel.count()
            desktop.xdotool("key", "ctrl+alt+u")
            said = wait_for(lambda: app.said().count("saved to") > told, 120, 0.1)
            files = self.saved_files(folder)
            new = [f for f in files if f not in earlier]
            got = None
            if len(new) == 1:
                with open(os.path.join(folder, new[0]), encoding="utf-8") as f:
                    got = f.read()
            unchanged = False
            if first:
                with open(os.path.join(folder, first), encoding="utf-8") as f:
                    unchanged = f.read() == page.expected
            checks = [("the second capture was saved (%r)" % app.said()[-300:], bool(said)),
                      ("one file more (%r, before %r)" % (files, earlier),
                       len(files) == len(earlier) + 1 and len(new) == 1),
                      ("the first file is unchanged", unchanged)]
            checks += self.after_capture(browser, page, sentinel, before, got,
                                         press_keys=KEYS_OF_THE_HOTKEY)
            self.results.case(name, checks, report + ".trace")

            name = "%s: --hotkey with CapsLock and NumLock on" % kind
            saved = len(self.saved_files(folder))
            told = app.said().count("saved to")
            before = self.before_press(browser, page)
            before["keys"] = sentinel.count()
            desktop.xdotool("key", "Caps_Lock", "Num_Lock")
            try:
                locks = desktop.run([self.args.probe, "locks"]).stdout.decode().strip()
                desktop.xdotool("key", "ctrl+alt+u")
                said = wait_for(lambda: app.said().count("saved to") > told, 120, 0.1)
            finally:
                desktop.xdotool("key", "Caps_Lock", "Num_Lock")
            files = self.saved_files(folder)
            got = None
            if len(files) == saved + 1:
                newest = max(files, key=lambda f: os.path.getmtime(os.path.join(folder, f)))
                with open(os.path.join(folder, newest), encoding="utf-8") as f:
                    got = f.read()
            checks = [("both locks were on (%r)" % locks, locks == "caps num"),
                      ("the capture was saved (%r)" % app.said()[-300:], bool(said))]
            checks += self.after_capture(browser, page, sentinel, before, got,
                                         press_keys=KEYS_OF_THE_HOTKEY + ("CapsLock", "NumLock"))
            self.results.case(name, checks, report + ".trace")

            name = "%s: --hotkey started again hands over to the one that runs: status 0, " \
                   "the hotkey still saves" % kind
            r = desktop.run([self.args.app, "--hotkey"], timeout=60)
            stderr = r.stderr.decode(errors="replace")
            saved = len(self.saved_files(folder))
            desktop.xdotool("key", "ctrl+alt+u")
            said = wait_for(lambda: len(self.saved_files(folder)) > saved, 120, 0.1)
            self.results.case(name, [("exit status %d" % r.returncode, r.returncode == 0),
                                     ("it names the one that runs (%r)" % stderr,
                                      "already runs (process %d)" % app.process.pid in stderr
                                      and "Ctrl+Alt+U" in stderr and TAKEN not in stderr),
                                     ("the first still captures and saves", bool(said))])

            name = "%s: --hotkey, a second program asking for the same keys is told that " \
                   "they are taken" % kind
            r = subprocess.run([self.args.app, "--hotkey"], env=desktop.env_apart(), timeout=60,
                               capture_output=True)
            stderr = r.stderr.decode(errors="replace")
            self.results.case(name, [("exit status %d" % r.returncode, r.returncode == 1),
                                     ("the message (%r)" % stderr, TAKEN in stderr and
                                      "Ctrl+Alt+U" in stderr)])

            name = "%s: the window opens with a message when its hotkey is taken" % kind
            window = App(desktop, self.args.app, os.path.join(desktop.work, "taken-" + kind),
                         env=desktop.env_apart())
            try:
                boxes = wait_for(window.message_boxes, 10)
                self.results.case(name, [("a message box", bool(boxes))])
            finally:
                window.stop()
        except Exception:
            self.results.crashed(name)
        finally:
            if app:
                app.stop()

    def hotkey_shows_window_case(self, desktop, browser, sentinel, page):
        """--hotkey without --save-dir: no window until the capture ends, then the window with
        the source."""
        name = "%s: --hotkey without --save-dir shows the window only at the capture's end, with " \
               "the source" % browser.kind
        report = os.path.join(desktop.work, "shown-" + browser.kind)
        app = None
        try:
            app = HotkeyApp(desktop, self.args.app, report, ["--browser", browser.exe_name])
            windows = lambda: [w for w in [main_window(desktop, app.process.pid)] if w]
            if not app.ready or not self.focus(browser, page):
                self.results.case(name, [("the hotkey was grabbed (%r)" % app.said(), app.ready),
                                         ("the page took the focus", False)])
                return
            before = self.before_press(browser, page)
            before["keys"] = sentinel.count()
            early = windows()
            desktop.xdotool("key", "ctrl+alt+u")
            ended = wait_for(lambda: os.path.exists(report + ".outcome"), 120, 0.1)
            shown = wait_for(windows, 20, 0.1)
            got = None
            with contextlib.suppress(FileNotFoundError):
                with open(report + ".text", encoding="utf-8") as f:
                    got = f.read()
            checks = [("no window before the press (%r)" % early, not early),
                      ("the capture ended", bool(ended)),
                      ("the window showed at its end", bool(shown))]
            checks += self.after_capture(browser, page, sentinel, before, got,
                                         read_outcome(report + ".outcome") if ended else None,
                                         press_keys=KEYS_OF_THE_HOTKEY)
            self.results.case(name, checks, report + ".trace")
        except Exception:
            self.results.crashed(name)
        finally:
            if app:
                app.stop()

    def hotkey_window_cases(self, desktop, browser, sentinel, page):
        kind = browser.kind
        app = None
        name = "%s: the window's hotkey captures the browser in front into Memo1" % kind
        try:
            app = App(desktop, self.args.app, os.path.join(desktop.work, "window-" + kind))
            time.sleep(0.5)
            boxes = app.message_boxes()
            if not self.focus(browser, page):
                self.results.case(name, [("the page took the focus", False)])
                return
            before = self.before_press(browser, page)
            before["keys"] = sentinel.count()
            outcome_file = app.report + ".outcome"
            for stale in (outcome_file, app.report + ".trace"):
                with contextlib.suppress(FileNotFoundError):
                    os.remove(stale)
            desktop.xdotool("key", "ctrl+alt+u")
            ended = wait_for(lambda: os.path.exists(outcome_file), 120, 0.1)
            outcome = read_outcome(outcome_file) if ended else None
            checks = [("no message at the start (the hotkey was free)", not boxes),
                      ("the capture ended", bool(ended))]
            if outcome is not None:
                checks += self.after_capture(browser, page, sentinel, before, app.shown(),
                                             outcome, app, press_keys=KEYS_OF_THE_HOTKEY)
            self.results.case(name, checks, app.report + ".trace")

            name = "%s: the window holds the hotkey; --hotkey started then hands over and " \
                   "ends with status 0" % kind
            r = desktop.run([self.args.app, "--hotkey"], timeout=60)
            stderr = r.stderr.decode(errors="replace")
            self.results.case(name, [("exit status %d" % r.returncode, r.returncode == 0),
                                     ("the message (%r)" % stderr,
                                      "already runs (process %d)" % app.process.pid in stderr
                                      and TAKEN not in stderr)])
            self.save_dialog_cases(desktop, app, page, kind)
        except Exception:
            self.results.crashed(name)
        finally:
            if app:
                app.stop()

    def save_with_dialog(self, desktop, app, path=None):
        """Ctrl+S in Form1, then Return in Qt's file dialog (after typing `path` over the
        proposed name when given); whether the dialog came."""
        desktop.activate(app.window)
        desktop.xdotool("key", "ctrl+s")
        dialog = wait_for(lambda: desktop.xdotool("search", "--onlyvisible", "--name",
                                                  "^Save the page source$"), 20, 0.1)
        if not dialog:
            return False
        time.sleep(1.0)  # the dialog fills its list of files
        if path:
            desktop.xdotool("key", "ctrl+a")
            desktop.xdotool("type", "--delay", "50", path)
            time.sleep(1.0)
        gone = lambda: not desktop.xdotool("search", "--onlyvisible", "--name",
                                           "^Save the page source$")
        # The first Return may only close the completer's list of names.
        for _ in range(2):
            desktop.xdotool("key", "Return")
            if wait_for(gone, 5, 0.1):
                return True
        return False

    def save_dialog_cases(self, desktop, app, page, kind):
        """Memo1 holds the page's source: Ctrl+S proposes a name from its address in the home
        folder (there is no Documents folder), never one that is taken; a save that fails
        says so."""
        name = "%s: Ctrl+S saves Memo1 as UTF-8 under a name from the address, then under a " \
               "new name" % kind
        home = desktop.home
        stem = "127.0.0.1_%d_hotkey" % self.server.port
        first, second = os.path.join(home, stem + ".html"), os.path.join(home, stem + "-2.html")
        for old in (first, second):
            with contextlib.suppress(FileNotFoundError):
                os.remove(old)
        expected = page.expected.encode("utf-8")
        try:
            closed = self.save_with_dialog(desktop, app)
            saved_first = wait_for(lambda: os.path.exists(first), 10, 0.1)
            closed_again = self.save_with_dialog(desktop, app)
            saved_second = wait_for(lambda: os.path.exists(second), 10, 0.1)
            read = lambda path: open(path, "rb").read() if os.path.exists(path) else None
            self.results.case(name, [
                ("the dialog came and went", closed and closed_again),
                ("the first save is %s, its bytes the source's" % first,
                 bool(saved_first) and read(first) == expected),
                ("the second save is %s, its bytes the source's" % second,
                 bool(saved_second) and read(second) == expected),
                ("no message box", not app.message_boxes())])
            name = "%s: Ctrl+S to a place no one can write (/sys) says so, nothing else " \
                   "changes" % kind
            target = "/sys/sc-save-%d.html" % os.getpid()
            closed = self.save_with_dialog(desktop, app, target)
            boxes = wait_for(app.message_boxes, 10)
            self.results.case(name, [
                ("the dialog came and went", closed),
                ("a message box says the source was not saved", bool(boxes)),
                ("the earlier saves are unchanged",
                 read(first) == expected and read(second) == expected),
                ("nothing was written there", not os.path.exists(target))])
            app.dismiss_messages()
        except Exception:
            self.results.crashed(name)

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
                    # --once runs with no window of ours beside it: an idle window shows every
                    # copy and comes to the front (the other's copies among them), which can
                    # take the front from the browser just as Ctrl+F4 goes.
                    app.stop()
                    self.once_case("no window manager: %s, --once, 100 KB" % kind, desktop,
                                   browser, sentinel, "p100k.html", browser.exe_name)
                    app = App(desktop, self.args.app, os.path.join(desktop.work, "report"))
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
                        "two": lambda: self.with_window_manager(only_two=True),
                        "pages": self.page_session, "hotkey": self.hotkey_session,
                        "repeat": self.repeat_session, "fields": self.field_session}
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
    parser.add_argument("--sessions", default="openbox,pages,bare,hotkey,repeat,fields",
                        help="a subset of openbox (the window manager), pages (the pages of "
                             "every kind, with openbox), bare (no window manager), hotkey (the "
                             "hotkey, --save-dir and Ctrl+S, with openbox), repeat (captures "
                             "one after another, with openbox), fields (a focused text field of "
                             "each kind, with openbox) and two (the two-browser cases alone, "
                             "with openbox)")
    parser.add_argument("--pages", default="",
                        help="only these of the pages of every kind or of the field pages "
                             "(names, comma-separated)")
    parser.add_argument("--repeat", type=int, default=1,
                        help="run the sessions this many times (to chase a rare failure)")
    args = parser.parse_args()
    args.browsers = [b for b in args.browsers.split(",") if b]
    args.sessions = [s for s in args.sessions.split(",") if s]
    args.pages = [p for p in args.pages.split(",") if p]
    for tool in ("Xvfb", "openbox", "xdotool", "chromium", "firefox-esr", "dbus-daemon",
                 "dbus-monitor", "dunst", "trayer"):
        if not shutil.which(tool):
            print("missing: %s (scripts/common.sh lists the packages)" % tool)
            print("0 passed, 1 failed")
            return 1
    return Suite(args).run()


if __name__ == "__main__":
    sys.exit(main())
