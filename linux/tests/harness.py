"""What the real-browser suite and the benchmark share: a private X display (Xvfb, with or
without openbox), a web server on 127.0.0.1 serving generated pages, Debian's Chromium and
Firefox ESR on fresh profiles, SourceCapture itself, and the X helpers (xdotool, sc_xprobe).
Every process started here is ended by the object that started it."""

import contextlib
import functools
import http.server
import json
import os
import random
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import urllib.parse
import urllib.request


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


class Site:
    """What a PageServer serves besides its folder's files, and what the pages tell it.

    types: file name -> Content-Type (else by extension; text is UTF-8);
    redirects: name -> the name a 302 sends the browser to;
    rates: name -> bytes per second to send that file at (a slow server);
    events: what the pages' own script reported (see pages.KEY_SCRIPT): dicts with the page's
    path, the kind ("keydown", "show", "hide"), the key and whether Ctrl was down."""

    def __init__(self, folder):
        self.folder = folder
        self.types = {}
        self.redirects = {}
        self.rates = {}
        self.events = []
        self.served = []  # the names of the files asked for, in order
        self.lock = threading.Lock()

    def record(self, query):
        values = urllib.parse.parse_qs(query)
        event = {k: v[0] for k, v in values.items()}
        event["t"] = time.monotonic()
        with self.lock:
            self.events.append(event)

    def asked_for(self, name):
        with self.lock:
            self.served.append(name)

    def served_since(self, mark):
        with self.lock:
            return self.served[mark:]

    def mark(self):
        with self.lock:
            return len(self.events)

    def events_since(self, mark, page=None):
        with self.lock:
            return [e for e in self.events[mark:]
                    if page is None or e.get("page", "").lstrip("/") == page]


_TEXT_TYPES = {".txt": "text/plain; charset=utf-8", ".json": "application/json; charset=utf-8",
               ".html": "text/html"}


class _Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, site, **kwargs):
        self.site = site
        super().__init__(*args, directory=site.folder, **kwargs)

    def log_message(self, *args):
        pass

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def _name(self):
        return urllib.parse.urlsplit(self.path).path.lstrip("/")

    def guess_type(self, path):
        name = os.path.basename(path)
        if name in self.site.types:
            return self.site.types[name]
        return _TEXT_TYPES.get(os.path.splitext(name)[1]) or super().guess_type(path)

    def _event(self):
        self.site.record(urllib.parse.urlsplit(self.path).query)
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        self.send_response(204)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_POST(self):
        if self._name() == "__event":
            return self._event()
        self.send_error(405)

    def do_GET(self):
        name = self._name()
        if name == "__event":
            return self._event()
        self.site.asked_for(name)
        if name in self.site.redirects:
            self.send_response(302)
            self.send_header("Location", "/" + self.site.redirects[name])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if name in self.site.rates:
            return self._slowly(name, self.site.rates[name])
        return super().do_GET()

    def _slowly(self, name, rate):
        """Sends the file at `rate` bytes a second, in whole lines sixteen times a second."""
        with open(os.path.join(self.site.folder, name), "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(name))
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        step = max(1, rate // 16)
        start = time.monotonic()
        sent = 0
        try:
            while sent < len(data):
                end = data.find(b"\n", sent + step)
                end = len(data) if end < 0 else end + 1
                self.wfile.write(data[sent:end])
                self.wfile.flush()
                sent = end
                time.sleep(max(0.0, start + sent / rate - time.monotonic()))
        except (BrokenPipeError, ConnectionResetError):
            pass  # the tab was closed while it loaded


class PageServer:
    """An http server on 127.0.0.1 and a port the system picks, serving one folder (and what
    `site` adds to it)."""

    def __init__(self, folder, site=None):
        self.site = site or Site(folder)
        handler = functools.partial(_Handler, site=self.site)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, name):
        return "http://127.0.0.1:%d/%s" % (self.port, name)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


# --- processes -----------------------------------------------------------------------------

def start_time(pid):
    """When the process `pid` started (in clock ticks since boot), or None with no such process."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[19]
    except (OSError, IndexError):
        return None


class Group:
    """The process group of a child started as a session's leader. Its id is the child's pid,
    which the system hands out again once the child and the group are gone (pids wrap after
    32768 here, within minutes while browsers run): a signal to that id then reaches another
    session's leader — an X server, a browser, another suite's program. Signals go only while
    the id is free or still the child's own."""

    def __init__(self, pid):
        self.pid = pid
        self.started = start_time(pid)

    def signal(self, sig):
        now = start_time(self.pid)
        if now is not None and (self.started is None or now != self.started):
            return  # the id is another process's now: the group is long gone
        with contextlib.suppress(ProcessLookupError):
            os.killpg(self.pid, sig)


class Process:
    """A child in a session of its own, so that ending it ends what it started too."""

    def __init__(self, argv, env, log_path=None, **kwargs):
        self.argv = argv
        out = open(log_path, "wb") if log_path else subprocess.DEVNULL
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                     stderr=subprocess.STDOUT if log_path else subprocess.DEVNULL,
                                     start_new_session=True, **kwargs)
        self.group = Group(self.proc.pid)
        if log_path:
            out.close()

    @property
    def pid(self):
        return self.proc.pid

    def alive(self):
        return self.proc.poll() is None

    def stop(self, grace=5):
        if self.proc.poll() is None:
            self.group.signal(signal.SIGTERM)
            try:
                self.proc.wait(grace)
            except subprocess.TimeoutExpired:
                pass
        # Children that outlived their parent (browser helpers) are in the same group.
        self.group.signal(signal.SIGKILL)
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
        self.services = []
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

    def env_apart(self):
        """The desktop's environment with a runtime folder of its own: a SourceCapture started
        with it does not find the one that runs, as another program would not."""
        env = dict(self.env, XDG_RUNTIME_DIR=os.path.join(self.work, "runtime-apart"))
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        return env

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

    def start_bus(self):
        """A session bus of the desktop's own for the programs started on it: without one each
        starts one through X11 (dbus-launch), and Firefox lost its bus name and exited once
        the benchmark had started SourceCapture again beside it."""
        read, write = os.pipe()
        bus = Process(["dbus-daemon", "--session", "--nofork", "--print-address=%d" % write],
                      self.env, pass_fds=(write,))
        os.close(write)
        self.services.append(bus)
        address = b""
        until = time.monotonic() + 15
        while not address.endswith(b"\n") and time.monotonic() < until:
            chunk = os.read(read, 256)
            if not chunk:
                break
            address += chunk
        os.close(read)
        if not address.strip():
            raise RuntimeError("the session bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address.decode().strip()

    def start_services(self):
        """What a desktop session has beside the window manager: a session bus with a
        notification service (dunst) and a tray host (trayer), and dbus-monitor's record of
        the notifications sent (`notifications()`)."""
        self.start_bus()
        self.notification_log = os.path.join(self.work, "notifications.log")
        self.services.append(Process(
            ["dbus-monitor", "interface='org.freedesktop.Notifications',member='Notify'"],
            self.env, log_path=self.notification_log))
        self.services.append(Process(["dunst"], self.env,
                                     log_path=os.path.join(self.work, "dunst.log")))
        self.services.append(Process(["trayer", "--edge", "top", "--align", "right",
                                      "--widthtype", "request", "--height", "24"], self.env,
                                     log_path=os.path.join(self.work, "trayer.log")))
        owned = lambda: b"true" in self.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
             "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.Notifications"]).stdout
        if not wait_for(owned, 20, 0.2):
            raise RuntimeError("dunst did not take the notification service")
        if not wait_for(lambda: self.xdotool("search", "--class", "trayer"), 20, 0.2):
            raise RuntimeError("trayer did not start")

    def notifications(self):
        """The summary and body of each notification sent so far, as (summary, body)."""
        with contextlib.suppress(FileNotFoundError):
            with open(self.notification_log, encoding="utf-8", errors="replace") as f:
                text = f.read()
            found = []
            for call in text.split("member=Notify")[1:]:
                # dbus-monitor writes a string with line feeds over several lines.
                strings, current = [], None
                for line in call.splitlines():
                    if current is None and line.lstrip().startswith('string "'):
                        current = line.lstrip()[len('string "'):]
                    elif current is not None:
                        current += "\n" + line
                    else:
                        continue
                    if current.endswith('"'):
                        strings.append(current[:-1])
                        current = None
                # The application's name, the icon, the summary and the body come first.
                if len(strings) >= 4:
                    found.append((strings[2], strings[3]))
            return found
        return []

    def tray_icon(self, pid):
        """The tray icon window of process `pid` (a small window that trayer holds)."""
        for w in self.windows_of(pid):
            g = self.geometry(w) or {}
            if 0 < g.get("WIDTH", 0) <= 48 and 0 < g.get("HEIGHT", 0) <= 48:
                return w
        return None

    def close(self):
        for service in reversed(self.services):
            service.stop()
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
user_pref("browser.sessionstore.resume_from_crash", true);
user_pref("browser.sessionstore.interval", 500);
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

    def __init__(self, desktop, kind, url, title_part, extra=(), loaded=None):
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
        if loaded and not wait_for(loaded, 60, 0.1):
            self.stop()
            raise RuntimeError("%s did not load %s" % (kind, url))
        time.sleep(1.0)  # let the first paint and the start-up work settle

    def _window_with(self, title_part):
        for w in self.desktop.windows_of(self.process.pid):
            t = self.desktop.title(w)
            if t and title_part in t:
                return w
        return None

    def title(self):
        return self.desktop.title(self.window)

    def open(self, url, title_part=None, loaded=None, new_tab=False):
        """Shows another page in the active tab, or in a new one (typed into the address
        bar, as a user would); waits until loaded() is true when given, else until the title
        has `title_part`, or for a page without a title until the title changed."""
        before = self.title()
        for _ in range(3):  # a key typed while the browser is busy can be lost: type again
            self.desktop.activate(self.window)
            if new_tab:
                # The new tab's own page can take the focus from the address bar as it shows.
                self.desktop.xdotool("key", "--clearmodifiers", "ctrl+t")
                new_tab = False  # a retry types into the tab opened by the first try
                time.sleep(1.0)
            self.desktop.xdotool("key", "--clearmodifiers", "ctrl+l")
            time.sleep(0.5)
            self.desktop.xdotool("type", "--delay", "20", url)
            time.sleep(0.2)
            self.desktop.xdotool("key", "Return")
            if loaded:
                opened = wait_for(loaded, 15, 0.1)
            elif title_part:
                opened = wait_for(lambda: title_part in (self.title() or "") or None, 15, 0.1)
            else:
                opened = wait_for(lambda: self.title() not in (before, None), 15, 0.1)
            if opened:
                return opened
            log("%s: %s did not open within 15 s, typing it again" % (self.kind, url))
            self.desktop.xdotool("key", "Escape")
        return None

    def focus_page(self, key_seen):
        """Clicks into the page and presses Shift, so that the page, not the address bar, has
        the keyboard focus; true once key_seen() tells that the page got that Shift."""
        for _ in range(3):
            self.desktop.activate(self.window)
            self.desktop.xdotool("mousemove", "--window", self.window, 600, 500)
            self.desktop.xdotool("click", "1")
            time.sleep(0.2)
            self.desktop.xdotool("key", "shift")
            if wait_for(key_seen, 5, 0.05):
                return True
            log("%s: the page did not see the Shift key, clicking into it again" % self.kind)
        return False

    def tabs(self):
        """The addresses of the window's tabs, or None when they cannot be read: Chromium's
        from its DevTools endpoint (started with --remote-debugging-port=0), Firefox's from
        its session store, which is written about 2 s after a change (see tabs_after)."""
        if self.kind == "chromium":
            return chromium_tabs(self.profile)
        return firefox_tabs(self.profile)

    def tabs_after(self, since, expected):
        """The tabs once the browser has had time to record a change made before `since`
        (a time.monotonic()): waits until they equal `expected`, at most 10 s."""
        if self.kind != "chromium":
            time.sleep(max(0.0, since + 3.0 - time.monotonic()))
        tabs = wait_for(lambda: (lambda t: t if t == expected else None)(self.tabs()), 10, 0.2)
        return tabs if tabs is not None else self.tabs()

    def stop(self):
        self.process.stop()


def chromium_tabs(profile):
    """The Chromium window's tabs through its local DevTools endpoint, or None."""
    port_file = os.path.join(profile, "DevToolsActivePort")
    try:
        with open(port_file) as f:
            port = int(f.readline())
        with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port, timeout=5) as r:
            return sorted(t["url"] for t in json.load(r) if t.get("type") == "page")
    except (OSError, ValueError):
        return None


def _lz4_block(src):
    """Decodes one LZ4 block (the format of Firefox's session store files)."""
    out = bytearray()
    i = 0
    while i < len(src):
        token = src[i]
        i += 1
        literals = token >> 4
        if literals == 15:
            while True:
                literals += src[i]
                i += 1
                if src[i - 1] != 255:
                    break
        out += src[i:i + literals]
        i += literals
        if i >= len(src):
            break
        offset = src[i] | (src[i + 1] << 8)
        i += 2
        length = token & 15
        if length == 15:
            while True:
                length += src[i]
                i += 1
                if src[i - 1] != 255:
                    break
        length += 4
        start = len(out) - offset
        if offset >= length:
            out += out[start:start + length]
        else:
            for k in range(length):
                out.append(out[start + k])
    return bytes(out)


def firefox_tabs(profile):
    """The current address of each tab of Firefox's windows, from the session store the
    profile's prefs have it write every 0.5 s at most; None when there is none yet."""
    path = os.path.join(profile, "sessionstore-backups", "recovery.jsonlz4")
    try:
        with open(path, "rb") as f:
            data = f.read()
        if data[:8] != b"mozLz40\0":
            return None
        state = json.loads(_lz4_block(data[12:]))
        urls = []
        for window in state.get("windows", []):
            for tab in window.get("tabs", []):
                entries = tab.get("entries") or [{}]
                index = min(max(int(tab.get("index", len(entries))), 1), len(entries))
                urls.append(entries[index - 1].get("url", ""))
        return sorted(urls)
    except (OSError, ValueError, IndexError, KeyError):
        return None


# --- SourceCapture ---------------------------------------------------------------------------

class App:
    """SourceCapture's window, pressed by a real pointer click on its Capture button. `env`
    (else the desktop's) lets a case start one that does not find the SourceCapture already
    running (another XDG_RUNTIME_DIR), as another program holding the hotkey."""

    def __init__(self, desktop, app, report, extra=(), env=None):
        self.desktop = desktop
        self.report = report
        self.process = Process([app, "--report", report] + list(extra), env or desktop.env,
                               log_path=report + ".log")
        # Generous: with busy loops on twice the cores the window was once not found in 20 s.
        wait_for(lambda: not self.process.alive() or self._find(), 60, 0.1)
        self.window = self._find()
        if not self.window:
            status = self.process.proc.poll()
            self.process.stop()
            raise RuntimeError("SourceCapture showed no window in 60 s (%s)" % (
                "still running" if status is None else "it exited with status %d" % status))
        time.sleep(0.5)

    def _find(self):
        return main_window(self.desktop, self.process.pid)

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
        # The Capture button is the first in the window's top row, from about 10, 10 in the
        # client area, 78 x 22: the pointer goes into it, relative to the window itself (frames
        # make root coordinates unreliable).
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
        # The search matches the main window too (its caption is the program's name): left
        # out.
        out = self.desktop.xdotool("search", "--onlyvisible", "--pid", self.process.pid,
                                   "--name", "^SourceCapture$")
        # The tray icon's window bears the name too: a message box is larger than 48 pixels.
        return [int(w) for w in out.split() if int(w) != self.window and
                (self.desktop.geometry(int(w)) or {}).get("WIDTH", 0) > 48] if out else []

    def dismiss_messages(self):
        for box in self.message_boxes():
            self.desktop.activate(box)
            self.desktop.xdotool("key", "Return")
        wait_for(lambda: not self.message_boxes(), 5)

    def stop(self):
        self.process.stop()


class HotkeyApp:
    """SourceCapture waiting for its hotkey (--hotkey), with no window; `ready` once it has
    said that the keys are grabbed."""

    def __init__(self, desktop, app, report, extra=(), env=None):
        self.report = report
        self.log = report + ".log"
        self.process = Process([app, "--hotkey", "--report", report] + list(extra),
                               env or desktop.env, log_path=self.log)
        self.ready = bool(wait_for(lambda: "captures the page" in self.said()
                                   or not self.process.alive(), 20, 0.1)) and \
            "captures the page" in self.said()

    def said(self):
        """What it wrote to standard error so far."""
        with contextlib.suppress(FileNotFoundError):
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read()
        return ""

    def stop(self):
        self.process.stop()


def main_window(desktop, pid):
    """SourceCapture's main window of process `pid` (its message boxes bear the same caption:
    the main window is the one of 600 pixels or more), or None."""
    for w in desktop.windows_of(pid):
        if (desktop.title(w) or "").startswith("SourceCapture"):
            g = desktop.geometry(w) or {}
            if g.get("WIDTH", 0) >= 600:
                return w
    return None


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
