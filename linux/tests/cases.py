"""What both real-browser suites share (the X11 one, real_browsers.py, and the Wayland one,
wayland_browsers.py): the keys a capture may send to a page, the text-field cases with what
the user typed, the results' tally and the comparisons of a capture with the served source."""

import contextlib
import os
import sys
import time
import traceback

from harness import wait_for

NO_BROWSER = "No browser window was found."
NO_SOURCE_TAB = "did not open the page source"

# The keys a page's tab sees at a capture's press: Ctrl+L (see FOCUS_KEYS), then in Firefox
# Ctrl+U (a page may keep it, see guarded.html; Chromium's goes from the address bar); Ctrl+A,
# Ctrl+C and Ctrl+F4 must go to the source tab alone.
KEYS_OF_THE_PRESS = ("Control", "u", "U")
# With the hotkey the page's tab also sees the user's Ctrl and Alt going down before its U,
# which the grab takes; the capture's own keys must come with no Alt.
KEYS_OF_THE_HOTKEY = ("Control", "Alt", "u", "U")
TAKEN = "already taken by another program"
# The page sees Ctrl+L, which moves the focus off its fields to the address bar before Ctrl+U
# (Firefox's F6 from there goes to the browser alone); where the page keeps Ctrl+L, the Ctrl+C
# that looks for the address bar's copy reaches the page too.
FOCUS_KEYS = ("l", "L")  # "L" with CapsLock on
KEPT_FOCUS_KEYS = ("l", "L", "c", "C")
FOCUS_IN_FIELD = "Click on the page outside the text field"

# The pages with a focused text field that the user typed into, and what the user typed (the
# caret after it: Ctrl+U in a Firefox field would erase it).
FIELDS = ["field-input.html", "field-textarea.html", "field-editable.html", "field-frame.html",
          "field-keeps-f6.html", "field-keeps-focus.html"]
FIELD_DESCRIPTIONS = {
    "field-input.html": "a focused input with typed text",
    "field-textarea.html": "a focused textarea with typed text",
    "field-editable.html": "a focused contenteditable with typed text",
    "field-frame.html": "a focused input in a frame with typed text",
    "field-keeps-f6.html": "a focused input on a page that keeps F6",
    "field-keeps-focus.html": "a focused input on a page that keeps F6 and Ctrl+L: no Ctrl+U, "
                              "the message, exit status 1",
}
TYPED = "typed by the user 42"


class Results:
    def __init__(self, work):
        self.passed = 0
        self.failed = []
        self.work = work
        self.desktop = None  # the display to photograph when a case fails
        self.since = time.monotonic()  # the end of the case before (for the time a case took)

    def screenshot(self):
        if not self.desktop:
            return
        path = os.path.join(self.work, "failure-%d.png" % len(self.failed))
        with contextlib.suppress(Exception):
            self.desktop.run(["import", "-window", "root", path], timeout=30)
            print("   screenshot: " + path, flush=True)

    def case(self, name, checks, trace=None):
        bad = [what for what, ok in checks if not ok]
        took = time.monotonic() - self.since
        if bad:
            self.failed.append(name)
            print("FAIL %s (%.0f s): %s" % (name, took, "; ".join(bad)), flush=True)
            self.screenshot()
            self.print_trace(trace)
        else:
            self.passed += 1
            print("PASS %s (%.0f s)" % (name, took), flush=True)
        self.since = time.monotonic()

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
        self.since = time.monotonic()
        self.failed.append(name)
        print("FAIL %s: %s" % (name, traceback.format_exc().strip().splitlines()[-1]), flush=True)
        traceback.print_exc(file=sys.stdout)
        self.screenshot()


def mismatch(expected, got):
    """The first index where `got` and `expected` differ (the shorter's length if one is the
    other's prefix)."""
    n = min(len(got), len(expected))
    return next((k for k in range(n) if got[k] != expected[k]), n)


def first_difference(expected, got):
    """Where `got` departs from `expected`, for the failure message."""
    if got is None or got == expected:
        return ""
    i = mismatch(expected, got)
    return "; first difference at %d: %r instead of %r" % (i, got[i:i + 40], expected[i:i + 40])


def doubled_reference(expected, got):
    """Where `got` is `expected` with a few characters doubled just after a character
    reference's "&", or None. Chromium's source view of a page still streaming does that where
    a reference straddles a network read, and every copy holds it: it is what the browser
    shows, and no capture by keys can see that it differs from the served source."""
    if got is None or len(got) <= len(expected) or len(got) > len(expected) + 8:
        return None
    d = len(got) - len(expected)
    i = mismatch(expected, got)
    if i < d or got[i - d:i] != got[i:i + d] or got[i + d:] != expected[i:]:
        return None
    return i if "&" in expected[max(0, i - d - 8):i] else None


def field_state(site, page, since, want=None):
    """The field's latest report after the event mark `since` (what its page's script told the
    server), waiting up to 10 s for one (with `want`: for one that satisfies it)."""
    def latest():
        states = [e for e in site.events_since(since, page.field) if e["kind"] == "state"]
        return states[-1] if states and (want is None or want(states[-1])) else None
    return wait_for(latest, 10, 0.1)


def field_checks(site, page, before):
    """The field after a capture: the page reports it holding what was typed, and no edit came
    since the press (`before["events"]`); no key but the press's reached the frame's page."""
    ended = site.mark()
    state = field_state(site, page, ended)
    edits = [e.get("value") for e in site.events_since(before["events"], page.field)
             if e["kind"] == "input"]
    checks = [("the field holds what was typed (%r)" % (state or {}).get("value"),
               bool(state) and state.get("value") == TYPED),
              ("no edit reached the field (%r)" % edits, not edits)]
    if page.field != page.name:
        allowed = KEYS_OF_THE_PRESS + FOCUS_KEYS
        keys = [e.get("key") for e in site.events_since(before["events"], page.field)
                if e["kind"] == "keydown" and e.get("key") not in allowed]
        checks.append(("no key but the press's reached the frame (%r)" % keys, not keys))
    return checks
