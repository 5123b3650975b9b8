// The capture core's view of the world: everything a capture does outside its own state goes
// through this port, so that one set of rules runs on every desktop and tests can drive it
// with a fake browser and a fake clock. Each shell (Windows, Linux) implements it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace capture {

// Milliseconds on a clock that only moves forward; its origin means nothing.
using Millis = std::int64_t;

// The four shortcuts a capture plays to the browser.
enum class Shortcut {
    ViewSource, // Ctrl+U: the browser opens the page source in a new tab
    SelectAll,  // Ctrl+A
    Copy,       // Ctrl+C
    CloseTab,   // Ctrl+F4: the browser closes its active tab
};

// What the clipboard holds when the core reads it.
struct ClipboardRead {
    enum Kind {
        Text,       // text, in `text`
        NoText,     // no text at all (emptied, or a picture)
        Unreadable, // text is there but could not be read now (another program holds it)
    } kind = NoText;
    std::u16string text;
};

// How a capture ended, for a caller that has to tell it apart without reading messages
// (the Linux edition's one-shot mode turns it into an exit status).
enum class Outcome {
    Complete,        // the whole source is shown
    MaybeIncomplete, // the longest copy is shown; the user was told it may be incomplete
    NothingCopied,   // no source came; the user was told why
    Cancelled,       // a new press or the window's closing ended it
};

class Port {
public:
    virtual ~Port() = default;

    // Looks for the browser's window and remembers it for the other calls; false when there
    // is none.
    virtual bool FindBrowser() = 0;
    // Asks the system to make the browser's window the foreground window. It may take effect
    // later, or never.
    virtual void BringBrowserForward() = 0;
    // Whether the browser's window is the foreground window now (and so gets the keys).
    virtual bool BrowserInFront() = 0;
    // The browser window's title, which follows its active tab; nothing once the window is
    // gone.
    virtual std::optional<std::u16string> BrowserTitle() = 0;
    // Whether the browser titles its source tab "view-source:" and the address, as the
    // Chromium family (Edge among it) does. Other browsers' source tabs are known only by a
    // title that differs from the page's.
    virtual bool TitlesViewSource() = 0;
    // Plays one shortcut to the browser's window. The core calls it only while the browser is
    // in front.
    virtual void Play(Shortcut shortcut) = 0;

    // Empties the clipboard. May throw the platform's error when another program holds the
    // clipboard; the core calls it before it changes any state of its own.
    virtual void ClearClipboard() = 0;
    virtual ClipboardRead ReadClipboard() = 0;
    // Whether the clipboard's current content was put there by the browser's process.
    virtual bool CopyIsBrowsers() = 0;

    // Replaces the text shown in the window's text box.
    virtual void ShowText(std::u16string text) = 0;
    // Keeps the window above all others (true) or ends that (false), without activating it.
    virtual void SetTopmost(bool on) = 0;
    // Brings our own window to the front.
    virtual void BringOwnWindowForward() = 0;
    // Shows how a capture is going where the user looks (the window's caption); the empty
    // text puts the window's own caption back.
    virtual void ShowProgress(std::u16string_view status) = 0;
    // Tells the user something they must know (a message box, or standard error).
    virtual void TellUser(std::u16string_view message) = 0;
    // Called once at the end of every capture, after everything else.
    virtual void Finished(Outcome outcome) = 0;

    virtual Millis Now() = 0;
    // Asks for one call of Capture::Wake at or after `at`; a later call replaces the earlier
    // request. The core never sleeps.
    virtual void WakeAt(Millis at) = 0;
};

} // namespace capture
