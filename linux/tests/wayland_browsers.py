#!/usr/bin/env python3
"""SourceCapture's Linux edition on Wayland against Debian's real Chromium and Firefox ESR,
both native Wayland clients (Chromium --ozone-platform=wayland, Firefox MOZ_ENABLE_WAYLAND=1;
XWayland is off and DISPLAY unset, so there is no X11 route): headless sway, pages of ours
served from 127.0.0.1, each browser started once on a fresh profile and led from page to
page by a virtual keyboard of the suite's own. sway refuses to run as root: run as root, the
suite runs sway, the browsers and SourceCapture as the user "scwayland" (made when missing)
with a runtime folder of its own. Checks outcomes only (the exact source, the exit status
and message, the tabs before and after, keys that reached the page's tab as its own script
reports them, keys that reached another window), with generous time limits. Ends with the
line "N passed, N failed"."""

import argparse
import contextlib
import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (FIREFOX_PREFS, Group, PageServer, Process, Site, chromium_tabs,
                     firefox_tabs, log, make_page, read_outcome, wait_for)
from pages import Page, normalise, suite_pages
from cases import (FIELD_DESCRIPTIONS, FIELDS, FOCUS_IN_FIELD, FOCUS_KEYS, KEPT_FOCUS_KEYS,
                   KEYS_OF_THE_HOTKEY, KEYS_OF_THE_PRESS, NO_SOURCE_TAB, TYPED, Results,
                   doubled_reference, field_checks, field_state, first_difference)

USER = "scwayland"

# The pages a browser visits, in order: what each case is, and whether another program's
# window is in front at the press (the capture brings the browser forward first).
CASES = [
    ("characters.html", "every class of character, no-break spaces restored from the markup",
     False),
    ("notes.txt", "a text/plain document", False),
    ("no-end-body.html", "a page that ends with </body>, no </html>", False),
    ("cjk.html", "another program's window in front at the press, 300 KB of CJK text", True),
    ("guarded.html", "a page that keeps Ctrl+U gets no other key, exit status 1", False),
    ("p1m.html", "a 1 MB page without a title", False),
]


class Sway:
    """Headless sway for one run, as an unprivileged user when run as root, with a runtime
    folder of its own; what its clients need to reach it."""

    def __init__(self, work, binding=None):
        self.work = work
        self.as_user = os.geteuid() == 0
        if self.as_user:
            try:
                pwd.getpwnam(USER)
            except KeyError:
                subprocess.run(["useradd", "--system", "--no-create-home", "--shell",
                                "/usr/sbin/nologin", USER], check=True)
            self.user = pwd.getpwnam(USER)
        self.runtime = tempfile.mkdtemp(prefix="runtime-", dir=work)
        os.chmod(self.runtime, 0o700)
        config = os.path.join(work, "sway.config")
        with open(config, "w") as f:
            f.write("xwayland disable\n")
            if binding:
                f.write(binding + "\n")
        os.chmod(config, 0o644)
        self.own(work)
        self.own(self.runtime)
        self.env = {"HOME": self.runtime, "XDG_RUNTIME_DIR": self.runtime,
                    "PATH": "/usr/local/bin:/usr/bin:/bin", "LANG": "C.UTF-8"}
        self.process = Process(self.argv(["/usr/bin/sway", "-c", config], {
            "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
            "WLR_RENDERER": "pixman"}), None, log_path=os.path.join(work, "sway.log"))
        found = wait_for(self._sockets, 20, 0.1)
        if not found:
            self.stop()
            raise RuntimeError("sway did not start")
        self.env["WAYLAND_DISPLAY"], self.env["SWAYSOCK"] = found

    def own(self, path):
        if self.as_user:
            os.chown(path, self.user.pw_uid, self.user.pw_gid)

    def argv(self, argv, extra_env=None):
        """`argv` run as the suite's user, with the session's environment (and no DISPLAY)."""
        env = dict(self.env, **(extra_env or {}))
        run = ["/usr/bin/env", "-i"] + ["%s=%s" % kv for kv in env.items()] + argv
        return (["/usr/sbin/runuser", "-u", USER, "--"] if self.as_user else []) + run

    def _sockets(self):
        names = os.listdir(self.runtime)
        display = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
        ipc = [n for n in names if n.startswith("sway-ipc.")]
        if display and ipc:
            return display[0], os.path.join(self.runtime, ipc[0])
        return None

    def run(self, argv, timeout=60, extra_env=None):
        return subprocess.run(self.argv(argv, extra_env), capture_output=True, timeout=timeout)

    def windows(self):
        """Every window of sway's tree: con id, app id, title, pid, shell."""
        r = self.run(["swaymsg", "-r", "-t", "get_tree"], timeout=10)
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and "pid" in node:
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        with contextlib.suppress(ValueError):
            walk(json.loads(r.stdout))
        return found

    def window(self, con_id):
        return next((w for w in self.windows() if w["id"] == con_id), None)

    def focus(self, con_id):
        self.run(["swaymsg", "[con_id=%d] focus" % con_id], timeout=10)

    def stop(self):
        self.process.stop()


class Talker:
    """A helper of ours (sc_wlprobe) run as the session's user, one command a line."""

    def __init__(self, sway, argv):
        self.proc = subprocess.Popen(sway.argv(argv), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, start_new_session=True, text=True)
        self.group = Group(self.proc.pid)

    def ask(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        return self.proc.stdout.readline().strip()

    def stop(self):
        with contextlib.suppress(Exception):
            self.proc.stdin.close()
        self.group.signal(signal.SIGKILL)
        self.proc.wait(10)


class Browser:
    """A native Wayland browser on a fresh profile, showing a page."""

    def __init__(self, sway, kind, url, title_part):
        self.sway = sway
        self.kind = kind
        self.profile = tempfile.mkdtemp(prefix=kind + "-", dir=sway.work)
        sway.own(self.profile)
        if kind == "chromium":
            self.app_id = "chromium"
            argv = [shutil.which("chromium"), "--ozone-platform=wayland", "--disable-gpu",
                    "--no-first-run", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync", "--no-default-browser-check",
                    "--password-store=basic", "--remote-debugging-port=0",
                    "--user-data-dir=" + self.profile, url]
            if not sway.as_user and os.geteuid() == 0:
                argv.insert(1, "--no-sandbox")
            env = {}
        else:
            self.app_id = "firefox-esr"
            with open(os.path.join(self.profile, "user.js"), "w") as f:
                f.write(FIREFOX_PREFS)
            sway.own(os.path.join(self.profile, "user.js"))
            argv = [shutil.which("firefox-esr"), "--no-remote", "--new-instance", "--profile",
                    self.profile, url]
            env = {"MOZ_ENABLE_WAYLAND": "1"}
        self.process = Process(sway.argv(argv, env), None, log_path=self.profile + ".log")
        node = wait_for(lambda: next((w for w in sway.windows()
                                      if w.get("app_id") == self.app_id and
                                      title_part in (w.get("name") or "")), None), 60, 0.2)
        if not node:
            self.stop()
            raise RuntimeError("%s showed no window titled '%s'" % (kind, title_part))
        self.con_id = node["id"]
        self.shell = node.get("shell")
        time.sleep(1.0)  # let the first paint and the start-up work settle

    def title(self):
        node = self.sway.window(self.con_id)
        return node.get("name") if node else None

    def exists(self):
        return self.sway.window(self.con_id) is not None

    def tabs(self):
        if self.kind == "chromium":
            return chromium_tabs(self.profile)
        return firefox_tabs(self.profile)

    def stop(self):
        self.process.stop()


class Suite:
    def __init__(self, args):
        self.args = args
        self.work = os.path.abspath(args.work)
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        os.chmod(self.work, 0o755)
        self.results = Results(self.work)
        folder = os.path.join(self.work, "pages")
        os.makedirs(folder)
        self.site = Site(folder)
        self.pages = suite_pages()
        data = make_page(1024 * 1024, None, seed=len("p1m.html"))
        self.pages["p1m.html"] = Page("p1m.html", data, normalise(data.decode("utf-8")), None,
                                      reports_keys=False)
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
        return self.url(page.name).split("://", 1)[1]

    def open_page(self, browser, keyboard, page, field=False):
        """Types the page's address into the browser's address bar (as a user would) and waits
        until it has loaded, then makes sure the page has the keyboard focus (with `field`:
        until its text field reports, which takes the focus itself)."""
        mark, served = self.site.mark(), len(self.site.served)
        if field:
            loaded = lambda: any(e["kind"] == "state"
                                 for e in self.site.events_since(mark, page.field))
        elif page.reports_keys:
            loaded = lambda: any(e["kind"] == "show"
                                 for e in self.site.events_since(mark, page.name))
        else:
            loaded = lambda: page.name in self.site.served_since(served)
        for _ in range(3):  # a key typed while the browser is busy can be lost: type again
            browser.sway.focus(browser.con_id)
            time.sleep(0.3)
            keyboard.ask("key ctrl+l")
            time.sleep(0.5)
            keyboard.ask("type " + self.url(page.entry))
            time.sleep(0.2)
            keyboard.ask("key Return")
            if wait_for(loaded, 15, 0.1):
                time.sleep(0.5 + len(page.data) / (1 << 20))  # layout of a large page
                return True if field else self.focus(browser, keyboard, page)
            log("%s: %s did not open within 15 s, typing it again" % (browser.kind, page.name))
            keyboard.ask("key Escape")
        return False

    def focus(self, browser, keyboard, page):
        if not page.reports_keys:
            return True
        for _ in range(3):
            mark = self.site.mark()
            browser.sway.focus(browser.con_id)
            keyboard.ask("key shift")
            if wait_for(lambda: any(e["kind"] == "keydown" and e.get("key") == "Shift"
                                    for e in self.site.events_since(mark, page.name)), 5, 0.05):
                return True
            # The address bar may still hold the focus: the page gets it back by F6 and Tab.
            keyboard.ask("key F6")
            time.sleep(0.3)
        return False

    def before_press(self, browser, page, sentinel):
        tabs = browser.tabs()
        if browser.kind != "chromium":
            # Firefox writes its tabs about 2 s after a change: wait for the page's tab.
            address = self.url(page.name)
            tabs = wait_for(lambda: (lambda t: t if t and address in t else None)(
                browser.tabs()), 10, 0.2) or tabs
        return {"title": browser.title(), "tabs": tabs, "events": self.site.mark(),
                "sentinel": sentinel.ask("keys")}

    def capture_case(self, name, browser, sentinel, page, sentinel_first, expect_nothing=None,
                     message=NO_SOURCE_TAB, press_keys=KEYS_OF_THE_PRESS, more=None):
        """--once against the browser: the source exactly, exit status 0 and the page's line on
        standard error; or (a page with nothing to expect, or `expect_nothing`) exit status 1,
        `message`, nothing written. `press_keys`: what the page's tab may get besides the focus
        keys; `more(before)` adds checks."""
        if expect_nothing is None:
            expect_nothing = page.expected is None
        before = self.before_press(browser, page, sentinel)
        if sentinel_first:
            sentinel_node = next((w for w in browser.sway.windows()
                                  if w.get("app_id") == "sentinel"), None)
            browser.sway.focus(sentinel_node["id"])
            time.sleep(0.3)
        out = os.path.join(self.work, name.replace(" ", "_").replace(":", "").replace("/", "_")
                           .replace(",", "") + ".out")
        report = out[:-len(".out")]
        argv = [self.args.app, "--once", "--output", out, "--report", report, "--browser",
                browser.app_id]
        limit = 180
        try:
            r = browser.sway.run(argv, timeout=limit)
        except subprocess.TimeoutExpired:
            self.results.case(name, [("the capture ended within %d s" % limit, False)])
            return
        stderr = r.stderr.decode(errors="replace").strip()
        got = None
        if os.path.exists(out):
            with open(out, encoding="utf-8") as f:
                got = f.read()
        expected = page.expected
        if expect_nothing:
            checks = [("exit status %d (%s)" % (r.returncode, stderr[-200:]), r.returncode == 1),
                      ("the message says %r (%r)" % (message, stderr), message in stderr),
                      ("nothing was written", got is None)]
        else:
            said = "%s: complete, " % self.address(page)
            doubled = doubled_reference(expected, got) if browser.kind == "chromium" else None
            checks = [("exit status %d (%s)" % (r.returncode, stderr[-200:]), r.returncode == 0),
                      ("standard error names the page and the outcome, and nothing else (%r)" %
                       stderr[-200:], stderr.count("\n") == 0 and said in stderr),
                      ("the text is the served source (%s of %d characters%s)" % (
                          len(got) if got is not None else "none", len(expected),
                          first_difference(expected, got)), got == expected or
                       doubled is not None)]
        checks += self.after_capture(browser, page, sentinel, before, press_keys)
        if more:
            checks += more(before)
        self.results.case(name, checks, report + ".trace")

    def after_capture(self, browser, page, sentinel, before, press_keys=KEYS_OF_THE_PRESS):
        """The browser after a capture: the source tab closed, no tab of the user's closed,
        no key where the capture did not mean it."""
        checks = []
        # The source tab closes: the window's title goes back to the page's.
        if page.clock:
            is_page = lambda t: bool(t) and page.title in t and not t.startswith(
                ("view-source:", "http://"))
        else:
            is_page = lambda t: t == before["title"]
        title = wait_for(lambda: is_page(browser.title()), 10, 0.1)
        checks.append(("the browser's title is the page's again (was %r, now %r)" %
                       (before["title"], browser.title()), bool(title)))
        checks.append(("the browser window is still there", browser.exists()))
        ended = time.monotonic()
        if before["tabs"] is not None:
            if browser.kind != "chromium":
                time.sleep(max(0.0, ended + 3.0 - time.monotonic()))
            tabs = wait_for(lambda: (lambda t: t if t == before["tabs"] else None)(
                browser.tabs()), 10, 0.2) or browser.tabs()
            checks.append(("the tabs are those before the press (%r, before %r)" %
                           (tabs, before["tabs"]), tabs == before["tabs"]))
        else:
            checks.append(("the browser's tabs could be read before the press", False))
        checks.append(("no key reached the other program's window",
                       sentinel.ask("keys") == before["sentinel"]))
        if page.reports_keys:
            events = self.site.events_since(before["events"], page.name)
            keys = [e.get("key") for e in events
                    if e["kind"] == "keydown" and
                    e.get("key") not in tuple(press_keys) + FOCUS_KEYS]
            checks.append(("no key but Ctrl+U reached the page's tab (it got %r)" % keys,
                           not keys))
            checks.append(("the page's tab was not closed",
                           not any(e["kind"] == "hide" for e in events)))
        return checks

    def window_case(self, name, browser, keyboard, sentinel, page):
        """The window on Wayland: it starts with no message box in the way (that the hotkey is
        the desktop's is said in its status line and on standard error), its Capture button
        (Alt+C) captures the browser's page into the text box, and the window is the active
        one again at the end."""
        before = self.before_press(browser, page, sentinel)
        report = os.path.join(self.work, browser.kind + "-window")
        app = Process(browser.sway.argv([self.args.app, "--report", report, "--browser",
                                         browser.app_id]), None, log_path=report + ".log")
        try:
            most = [0]  # the most windows of ours seen at once: a message box is a second

            def ours():
                found = [w for w in browser.sway.windows() if w.get("app_id") == "sourcecapture"]
                most[0] = max(most[0], len(found))
                return found
            form = wait_for(lambda: next((w for w in ours() if w.get("name") == "SourceCapture"
                                          and w.get("focused")), None), 30, 0.1)
            checks = [("the window showed and has the focus", bool(form))]
            if not form:
                self.results.case(name, checks)
                return
            keyboard.ask("key alt+c")  # the Capture button's mnemonic
            done = wait_for(lambda: ours() is not None and os.path.exists(report + ".outcome"),
                            120, 0.1)
            with open(report + ".log", encoding="utf-8", errors="replace") as f:
                said = f.read()
            checks += [("no message box came up (at most %d windows of ours)" % most[0],
                        most[0] == 1),
                       ("standard error says the hotkey is the desktop's binding (%r)" %
                        said[-300:], "bindsym Ctrl+Alt+u exec sourcecapture --capture-now" in
                        said)]
            outcome = read_outcome(report + ".outcome") if done else {}
            got = None
            if os.path.exists(report + ".text"):
                with open(report + ".text", encoding="utf-8") as f:
                    got = f.read()
            checks += [("outcome %r" % outcome.get("outcome"), outcome.get("outcome") == "complete"),
                       ("Memo1 holds the served source (%s of %d characters%s)" % (
                           len(got) if got is not None else "none", len(page.expected),
                           first_difference(page.expected, got)), got == page.expected)]
            checks += self.after_capture(browser, page, sentinel, before)
            node = browser.sway.window(form["id"])
            checks.append(("the window is the active one again",
                           bool(node and node.get("focused"))))
            self.results.case(name, checks, report + ".trace")
        finally:
            app.stop()

    def type_into_field(self, browser, keyboard, page):
        """Types TYPED with the suite's keyboard into the page's field, which took the focus
        as the page loaded; true once the page reports the field focused and holding it."""
        mark = self.site.mark()
        if not field_state(self.site, page, mark, lambda e: e.get("focused") == "1"):
            return False
        browser.sway.focus(browser.con_id)
        time.sleep(0.3)
        keyboard.ask("type " + TYPED)
        return bool(field_state(self.site, page, mark, lambda e: e.get("value") == TYPED))

    def field_cases(self, browser, keyboard, sentinel):
        """A focused text field with text the user typed, of each kind: the capture exact and
        the field as it was; where the page keeps the keys that move the focus, no Ctrl+U and
        the message."""
        for name in FIELDS:
            page = self.pages[name]
            case = "%s on sway: %s" % (browser.kind, FIELD_DESCRIPTIONS[name])
            try:
                if not self.open_page(browser, keyboard, page, field=True) or \
                        not self.type_into_field(browser, keyboard, page):
                    self.results.case(case, [("the page opened and the text was typed into "
                                              "its focused field", False)])
                    continue
                kept = name == "field-keeps-focus.html"
                self.capture_case(case, browser, sentinel, page, False, expect_nothing=kept,
                                  message=FOCUS_IN_FIELD,
                                  press_keys=KEYS_OF_THE_PRESS + (KEPT_FOCUS_KEYS if kept else ()),
                                  more=lambda before: field_checks(self.site, page, before))
            except Exception:
                self.results.crashed(case)

    def hotkey_case(self, name, browser, keyboard, sentinel, page):
        """The hotkey through sway's binding: SourceCapture waits with --hotkey --save-dir,
        the suite's own keyboard presses Ctrl+Alt+U with the browser in front, sway runs
        `sourcecapture --capture-now`, and the running one saves the page's exact source."""
        folder = tempfile.mkdtemp(prefix="saved-", dir=self.work)
        browser.sway.own(folder)
        report = os.path.join(self.work, browser.kind + "-hotkey")
        app = Process(browser.sway.argv([self.args.app, "--hotkey", "--save-dir", folder,
                                         "--report", report, "--browser", browser.app_id]),
                      None, log_path=report + ".log")
        try:
            def said():
                with open(report + ".log", encoding="utf-8", errors="replace") as f:
                    return f.read()
            waiting = wait_for(lambda: "--capture-now captures" in said(), 30, 0.1)
            checks = [("the hotkey mode waits for the desktop's binding (%r)" % said()[-300:],
                       bool(waiting) and app.proc.poll() is None)]
            if not checks[0][1]:
                self.results.case(name, checks)
                return
            before = self.before_press(browser, page, sentinel)
            browser.sway.focus(browser.con_id)
            time.sleep(0.3)
            keyboard.ask("key ctrl+alt+u")
            files = wait_for(lambda: os.listdir(folder) and
                             os.path.exists(report + ".outcome") and os.listdir(folder), 120, 0.1)
            got = None
            if files and len(files) == 1:
                with open(os.path.join(folder, files[0]), encoding="utf-8") as f:
                    got = f.read()
            outcome = read_outcome(report + ".outcome") if os.path.exists(
                report + ".outcome") else {}
            checks += [("one file was saved (%r)" % (files,), bool(files) and len(files) == 1),
                       ("outcome %r" % outcome.get("outcome"), outcome.get("outcome") == "complete"),
                       ("the file holds the served source (%s of %d characters%s)" % (
                           len(got) if got is not None else "none", len(page.expected),
                           first_difference(page.expected, got)), got == page.expected)]
            checks += self.after_capture(browser, page, sentinel, before, KEYS_OF_THE_HOTKEY)
            checks.append(("it still runs, waiting for the next press", app.proc.poll() is None))
            self.results.case(name, checks, report + ".trace")
        finally:
            app.stop()

    def early_key_case(self, sway, keyboard, sentinel):
        """Alt+C that comes with the window's activation, in one read (the program held
        meanwhile, as a busy machine holds it, while the window comes forward): the Capture
        button still captures (no browser runs yet: it says so)."""
        name = "the window's Alt+C that comes with its activation starts a capture"
        report = os.path.join(self.work, "early-key")
        app = Process(sway.argv([self.args.app, "--report", report, "--browser", "chromium"]),
                      None, log_path=report + ".log")
        stopped = None
        try:
            def ours():
                return next((w for w in sway.windows() if w.get("app_id") == "sourcecapture"
                             and w.get("name") == "SourceCapture"), None)
            form = wait_for(lambda: (lambda w: w if w and w.get("focused") else None)(ours()),
                            30, 0.1)
            pid = sentinel.ask("pid").split()[-1]
            other = next((w for w in sway.windows() if str(w.get("pid")) == pid), None)
            checks = [("the window showed and has the focus", bool(form)),
                      ("the sentinel window is there", bool(other))]
            if not all(ok for _, ok in checks):
                self.results.case(name, checks)
                return
            time.sleep(0.5)  # the window's start-up done
            sway.focus(other["id"])
            checks.append(("the sentinel window took the focus",
                           bool(wait_for(lambda: not ours().get("focused"), 10, 0.05))))
            time.sleep(0.3)
            os.kill(form["pid"], signal.SIGSTOP)
            stopped = form["pid"]
            sway.focus(form["id"])
            checks.append(("sway gave the window the focus",
                           bool(wait_for(lambda: ours().get("focused"), 10, 0.05))))
            keyboard.ask("key alt+c")
            time.sleep(0.3)  # the activation and the keys wait in the program's socket
            os.kill(stopped, signal.SIGCONT)
            stopped = None
            done = wait_for(lambda: os.path.exists(report + ".outcome"), 30, 0.1)
            outcome = read_outcome(report + ".outcome") if done else {}
            checks += [("Alt+C started a capture", bool(done)),
                       ("it found no browser and said so (%r)" % outcome,
                        outcome.get("outcome") == "nothing" and
                        "No window of chromium" in outcome.get("message", ""))]
            self.results.case(name, checks, report + ".trace")
        finally:
            if stopped:
                os.kill(stopped, signal.SIGCONT)
            app.stop()

    def one_browser(self, sway, keyboard, sentinel, kind):
        first = self.pages[CASES[0][0]]
        try:
            browser = Browser(sway, kind, self.url(first.entry), first.title)
        except Exception:
            self.results.crashed("%s: start on a fresh profile" % kind)
            return
        try:
            self.results.case("%s: a native Wayland window, no XWayland" % kind, [
                ("the window's shell is xdg_shell (%r)" % browser.shell,
                 browser.shell == "xdg_shell")])
            for i, (name, what, sentinel_first) in enumerate(CASES):
                page = self.pages[name]
                case = "%s on sway: %s" % (kind, what)
                try:
                    if i == 0:
                        time.sleep(0.5 + len(page.data) / (1 << 20))
                        opened = self.focus(browser, keyboard, page)
                    else:
                        opened = self.open_page(browser, keyboard, page)
                    if not opened:
                        self.results.case(case, [("the page opened and took the focus", False)])
                        continue
                    if name == "guarded.html" and kind == "chromium":
                        # The page's key handler never sees Chromium's Ctrl+U, which goes from
                        # the address bar: the source is captured.
                        page = Page(page.name, page.data, normalise(page.data.decode("utf-8")),
                                    page.title, clock=page.clock)
                        case = "%s on sway: a page that keeps Ctrl+U, its Ctrl+U from the " \
                               "address bar: the source captured" % kind
                    self.capture_case(case, browser, sentinel, page, sentinel_first)
                except Exception:
                    self.results.crashed(case)
            case = "%s on sway: the window's Capture button captures, the window in front again" % kind
            try:
                page = self.pages["user-tab.html"]
                if self.open_page(browser, keyboard, page):
                    self.window_case(case, browser, keyboard, sentinel, page)
                else:
                    self.results.case(case, [("the page opened and took the focus", False)])
            except Exception:
                self.results.crashed(case)
            case = "%s on sway: the hotkey through sway's binding saves the exact source" % kind
            try:
                page = self.pages["upper.html"]
                if self.open_page(browser, keyboard, page):
                    self.hotkey_case(case, browser, keyboard, sentinel, page)
                else:
                    self.results.case(case, [("the page opened and took the focus", False)])
            except Exception:
                self.results.crashed(case)
            # Last: the last of these pages keeps Ctrl+L, by which the suite opens a page.
            self.field_cases(browser, keyboard, sentinel)
        finally:
            browser.stop()

    def run(self):
        log("headless sway")
        # The hotkey is sway's: a binding that hands the press to the running SourceCapture.
        sway = Sway(self.work, "bindsym --no-repeat Ctrl+Alt+u exec %s --capture-now" %
                    self.args.app)
        keyboard = sentinel = None
        try:
            keyboard = Talker(sway, [self.args.probe, "keyboard"])
            sentinel = Talker(sway, [self.args.probe, "sentinel", "sentinel"])
            if not sentinel.ask("pid").startswith("pid "):
                raise RuntimeError("the sentinel window did not start")
            try:
                self.early_key_case(sway, keyboard, sentinel)
            except Exception:
                self.results.crashed("the window's Alt+C that comes with its activation")
            for kind in self.args.browsers:
                log(kind + ", native Wayland")
                self.one_browser(sway, keyboard, sentinel, kind)
        finally:
            for helper in (keyboard, sentinel):
                if helper:
                    helper.stop()
            sway.stop()
            self.server.close()
        print("%d passed, %d failed" % (self.results.passed, len(self.results.failed)),
              flush=True)
        for name in self.results.failed:
            print("  failed: " + name, flush=True)
        return 0 if not self.results.failed else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--app", required=True, help="the sourcecapture binary")
    parser.add_argument("--probe", required=True, help="the sc_wlprobe binary")
    parser.add_argument("--work", required=True, help="a scratch folder (emptied first)")
    parser.add_argument("--browsers", nargs="+", default=["chromium", "firefox"],
                        choices=["chromium", "firefox"])
    args = parser.parse_args()
    args.app = os.path.abspath(args.app)
    args.probe = os.path.abspath(args.probe)
    return Suite(args).run()


if __name__ == "__main__":
    sys.exit(main())
