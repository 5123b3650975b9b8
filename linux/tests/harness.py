"""What the real-browser suite and the benchmark share: a private X display (Xvfb, with or
without openbox), a web server on 127.0.0.1 serving generated pages, Debian's Chromium and
Firefox ESR on fresh profiles, SourceCapture itself, and the X helpers (xdotool, sc_xprobe).
Every process started here is ended by the object that started it."""

import contextlib
import functools
import http.server
import os
import random
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time


def log(*parts):
    print("==", *parts, flush=True)


def wait_for(predicate, timeout, interval=0.05):
    """Polls until predicate() gives something true; returns it, or None on timeout."""
    until = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= until:
            return None
        time.sleep(interval)


# --- pages -------------------------------------------------------------------------------

_WORDS = ["Grüße", "façade", "naïve", "Ærø", "smörgåsbord", "東京", "Straße", "©", "—",
          "€10", "Ωμέγα", "Приве́т", "😀", "lorem", "ipsum", "dolor", "sit", "amet",
          "capture", "source", "window", "&amp;", "&lt;tag&gt;", "<b>bold</b>", "line"]


def make_page(size, title=None, seed=1):
    """A UTF-8 HTML page of about `size` bytes, the same for the same arguments: lines of 40
    to 120 characters with non-ASCII text, ending with the document's end tag."""
    rng = random.Random(seed * 1000003 + size)
    head = ['<!DOCTYPE html>', '<html lang="en">', '<head>', '<meta charset="utf-8">']
    if title is not None:
        head.append("<title>%s</title>" % title)
    head += ['</head>', '<body>']
    lines = head
    total = sum(len(line.encode()) + 1 for line in lines)
    tail = ['</body>', '</html>']
    tail_size = sum(len(line.encode()) + 1 for line in tail)
    n = 0
    while total + tail_size < size:
        n += 1
        want = rng.randint(40, 120)
        words = ["<p id=\"p%d\">" % n]
        length = len(words[0])
        while length < want:
            w = rng.choice(_WORDS)
            words.append(w)
            length += len(w) + 1
        line = " ".join(words) + "</p>"
        lines.append(line)
        total += len(line.encode()) + 1
    return ("\n".join(lines + tail) + "\n").encode()


def normalise(text):
    return text.replace("\r\n", "\n").replace("\r", "\n")


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()


class PageServer:
    """An http server on 127.0.0.1 and a port the system picks, serving one folder."""

    def __init__(self, folder):
        handler = functools.partial(_QuietHandler, directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, name):
        return "http://127.0.0.1:%d/%s" % (self.port, name)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


# --- processes -----------------------------------------------------------------------------

class Process:
    """A child in a session of its own, so that ending it ends what it started too."""

    def __init__(self, argv, env, log_path=None, **kwargs):
        self.argv = argv
        out = open(log_path, "wb") if log_path else subprocess.DEVNULL
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                     stderr=subprocess.STDOUT if log_path else subprocess.DEVNULL,
                                     start_new_session=True, **kwargs)
        if log_path:
            out.close()

    @property
    def pid(self):
        return self.proc.pid

    def alive(self):
        return self.proc.poll() is None

    def stop(self, grace=5):
        if self.proc.poll() is None:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(grace)
            except subprocess.TimeoutExpired:
                pass
        # Children that outlived their parent (browser helpers) are in the same group.
        with contextlib.suppress(ProcessLookupError):
            os.killpg(self.proc.pid, signal.SIGKILL)
        with contextlib.suppress(subprocess.TimeoutExpired):
            self.proc.wait(grace)


class Desktop:
    """Xvfb on a display it picks itself, and openbox on it when asked."""

    def __init__(self, work, window_manager=True, probe=None):
        self.work = work
        self.probe = probe
        os.makedirs(work, exist_ok=True)
        read, write = os.pipe()
        self.xvfb = Process(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24",
                             "-nolisten", "tcp"], os.environ.copy(), pass_fds=(write,))
        os.close(write)
        number = b""
        until = time.monotonic() + 15
        while not number.endswith(b"\n") and time.monotonic() < until:
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip():
            self.xvfb.stop()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.home = os.path.join(work, "home")
        os.makedirs(self.home, exist_ok=True)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY")}
        self.env.update(DISPLAY=self.display, HOME=self.home, MOZ_ENABLE_WAYLAND="0",
                        XDG_RUNTIME_DIR=os.path.join(work, "runtime"),
                        XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        XDG_CACHE_HOME=os.path.join(self.home, ".cache"), NO_AT_BRIDGE="1")
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        self.wm = None
        if window_manager:
            self.wm = Process(["openbox", "--sm-disable"], self.env,
                              log_path=os.path.join(work, "openbox.log"))
            if subprocess.run([probe, "wait-wm", "15"], env=self.env).returncode != 0:
                self.close()
                raise RuntimeError("openbox did not start")

    def run(self, argv, timeout=60, **kwargs):
        return subprocess.run(argv, env=self.env, timeout=timeout, capture_output=True,
                              **kwargs)

    def xdotool(self, *args, timeout=30):
        r = self.run(["xdotool"] + [str(a) for a in args], timeout=timeout)
        return r.stdout.decode(errors="replace").strip() if r.returncode == 0 else None

    def title(self, window):
        return self.xdotool("getwindowname", window)

    def exists(self, window):
        return self.title(window) is not None

    def geometry(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", window)
        if not out:
            return None
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return {k: int(v) for k, v in values.items() if v.lstrip("-").isdigit()}

    def windows_of(self, pid):
        out = self.xdotool("search", "--onlyvisible", "--pid", pid)
        return [int(w) for w in out.split()] if out else []

    def stacking(self):
        """The window manager's client windows from the bottom of the stack to the top."""
        r = self.run([self.probe, "stacking"])
        return [int(w) for w in r.stdout.split()] if r.returncode == 0 else []

    def active_window(self):
        out = self.xdotool("getactivewindow")
        return int(out) if out else None

    def activate(self, window):
        if self.wm:
            self.xdotool("windowactivate", "--sync", window)
        else:
            self.xdotool("windowraise", window)
            self.xdotool("windowfocus", "--sync", window)
        time.sleep(0.3)

    def close(self):
        if self.wm:
            self.wm.stop()
        self.xvfb.stop()


# --- browsers ------------------------------------------------------------------------------

FIREFOX_PREFS = """
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.startup.page", 0);
user_pref("startup.homepage_welcome_url", "");
user_pref("startup.homepage_welcome_url.additional", "");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("trailhead.firstrun.didSeeAboutWelcome", true);
user_pref("browser.sessionstore.resume_from_crash", false);
user_pref("browser.sessionstore.max_resumed_crashes", -1);
user_pref("toolkit.startup.max_resumed_crashes", -1);
user_pref("app.update.auto", false);
user_pref("app.update.enabled", false);
user_pref("app.update.checkInstallTime", false);
user_pref("extensions.update.enabled", false);
user_pref("extensions.getAddons.cache.enabled", false);
user_pref("browser.search.update", false);
user_pref("browser.region.update.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("toolkit.telemetry.enabled", false);
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
user_pref("browser.safebrowsing.downloads.enabled", false);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("browser.newtabpage.enabled", false);
user_pref("browser.discovery.enabled", false);
user_pref("browser.tabs.warnOnClose", false);
user_pref("browser.warnOnQuit", false);
user_pref("browser.tabs.closeWindowWithLastTab", false);
user_pref("privacy.trackingprotection.enabled", false);
user_pref("browser.translations.enable", false);
user_pref("signon.rememberSignons", false);
"""

CHROMIUM_NAMES = ("chromium",)
FIREFOX_NAMES = ("firefox-esr",)


class Browser:
    """One of Debian's browsers on a fresh profile, showing a page."""

    def __init__(self, desktop, kind, url, title_part, extra=()):
        self.desktop = desktop
        self.kind = kind
        self.profile = tempfile.mkdtemp(prefix=kind + "-", dir=desktop.work)
        logfile = self.profile + ".log"
        if kind == "chromium":
            exe = shutil.which("chromium")
            argv = [exe]
            if os.geteuid() == 0:
                argv.append("--no-sandbox")  # its sandbox refuses to run as root
            argv += ["--disable-gpu", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--no-default-browser-check",
                     "--password-store=basic", "--user-data-dir=" + self.profile,
                     "--window-position=0,0", "--window-size=1100,800"] + list(extra) + [url]
            self.exe_name = "chromium"
        else:
            exe = shutil.which("firefox-esr")
            with open(os.path.join(self.profile, "user.js"), "w") as f:
                f.write(FIREFOX_PREFS)
            argv = [exe, "--no-remote", "--new-instance", "--profile", self.profile,
                    "--width", "1100", "--height", "800"] + list(extra) + [url]
            self.exe_name = "firefox-esr"
        if not exe:
            raise RuntimeError(kind + " is not installed")
        self.process = Process(argv, desktop.env, log_path=logfile)
        self.window = wait_for(lambda: self._window_with(title_part), 60, 0.2)
        if not self.window:
            self.stop()
            raise RuntimeError("%s showed no window titled '%s'" % (kind, title_part))
        time.sleep(1.0)  # let the first paint and the start-up work settle

    def _window_with(self, title_part):
        for w in self.desktop.windows_of(self.process.pid):
            t = self.desktop.title(w)
            if t and title_part in t:
                return w
        return None

    def title(self):
        return self.desktop.title(self.window)

    def open(self, url, title_part=None):
        """Shows another page in the active tab (typed into the address bar, as a user
        would); waits until the title has `title_part`, or for a page without a title until
        the title changed."""
        before = self.title()
        for _ in range(3):  # a key typed while the browser is busy can be lost: type again
            self.desktop.activate(self.window)
            self.desktop.xdotool("key", "--clearmodifiers", "ctrl+l")
            time.sleep(0.5)
            self.desktop.xdotool("type", "--delay", "20", url)
            time.sleep(0.2)
            self.desktop.xdotool("key", "Return")
            if title_part:
                opened = wait_for(lambda: title_part in (self.title() or "") or None, 15, 0.1)
            else:
                opened = wait_for(lambda: self.title() not in (before, None), 15, 0.1)
            if opened:
                return opened
            self.desktop.xdotool("key", "Escape")
        return None

    def stop(self):
        self.process.stop()


# --- SourceCapture ---------------------------------------------------------------------------

class App:
    """SourceCapture's window, pressed by a real pointer click on Button1."""

    def __init__(self, desktop, app, report, extra=()):
        self.desktop = desktop
        self.report = report
        self.process = Process([app, "--report", report] + list(extra), desktop.env,
                               log_path=report + ".log")
        self.window = wait_for(lambda: self._find(), 20, 0.1)
        if not self.window:
            self.process.stop()
            raise RuntimeError("SourceCapture showed no window")
        time.sleep(0.5)

    def _find(self):
        for w in self.desktop.windows_of(self.process.pid):
            if (self.desktop.title(w) or "").startswith("Form1"):
                return w
        return None

    def bring_up(self):
        """Puts the window above the others, as a user does before clicking its button
        (without a window manager the focus stays where it was)."""
        if self.desktop.wm:
            self.desktop.activate(self.window)
        else:
            self.desktop.xdotool("windowraise", self.window)
            time.sleep(0.3)

    def caption(self):
        return self.desktop.title(self.window)

    def click_button(self):
        # Button1 is at 10, 10 in the client area, 75 x 25: the pointer goes to its middle,
        # relative to the window itself (frames make root coordinates unreliable).
        self.desktop.xdotool("mousemove", "--window", self.window, 10 + 37, 10 + 12)
        time.sleep(0.2)
        self.desktop.xdotool("click", "1")

    def press_and_wait(self, timeout=120):
        """Clicks Button1 and waits for the capture's end; (outcome dict, shown text)."""
        outcome = self.report + ".outcome"
        for stale in (outcome, self.report + ".trace"):
            with contextlib.suppress(FileNotFoundError):
                os.remove(stale)
        start = time.monotonic()
        self.click_button()
        if not wait_for(lambda: os.path.exists(outcome), timeout, 0.05):
            return None, None, time.monotonic() - start
        return read_outcome(outcome), self.shown(), time.monotonic() - start

    def shown(self):
        with contextlib.suppress(FileNotFoundError):
            with open(self.report + ".text", encoding="utf-8") as f:
                return f.read()
        return None

    def message_boxes(self):
        out = self.desktop.xdotool("search", "--onlyvisible", "--pid", self.process.pid,
                                   "--name", "^SourceCapture$")
        return [int(w) for w in out.split()] if out else []

    def dismiss_messages(self):
        for box in self.message_boxes():
            self.desktop.activate(box)
            self.desktop.xdotool("key", "Return")
        wait_for(lambda: not self.message_boxes(), 5)

    def stop(self):
        self.process.stop()


def read_outcome(path):
    values = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line:
                k, v = line.rstrip("\n").split("=", 1)
                values[k] = v
    return values


class Sentinel:
    """A window of ours that counts the key presses it receives."""

    def __init__(self, desktop, probe):
        self.file = os.path.join(desktop.work, "sentinel.count")
        with contextlib.suppress(FileNotFoundError):
            os.remove(self.file)
        self.process = Process([probe, "sentinel", self.file], desktop.env)
        wait_for(lambda: os.path.exists(self.file), 10)
        self.window = wait_for(
            lambda: (desktop.xdotool("search", "--onlyvisible", "--name", "^sentinel$") or "")
            .split()[:1], 10)
        self.window = int(self.window[0]) if self.window else None

    def count(self):
        with open(self.file) as f:
            return int(f.read().strip() or 0)

    def stop(self):
        self.process.stop()
