// The capture core's view of the world: everything a capture does outside its own state goes
// through this port, so that one set of rules runs on every desktop and tests can drive it
// with a fake browser and a fake clock. Each shell (Windows, Linux) implements it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace capture {

// Milliseconds on a clock that only moves forward; its origin means nothing.
using Millis = std::int64_t;

// The shortcuts a capture plays to the browser.
enum class Shortcut {
    ViewSource, // Ctrl+U: the browser opens the page source in a new tab
    SelectAll,  // Ctrl+A
    Copy,       // Ctrl+C
    CloseTab,   // Ctrl+F4: the browser closes its active tab
    // Ctrl+L: the browser moves the keyboard focus to its address bar and selects the address
    // (wherever the focus was: a second one leaves it there).
    AddressBar,
    // F6: the browser moves the keyboard focus to its next pane (Firefox: from the address bar
    // to the page's document).
    NextPane,
};

// How the keyboard focus leaves the page's text fields before Ctrl+U, which a field can take
// for an edit (Firefox's inputs: "delete to the start of the line"; Chromium's editable
// elements: underline). Ctrl+L moves it to the address bar, where Ctrl+C copies the page's
// address: the proof that it has left the page.
enum class LeaveFields {
    Stay,         // Ctrl+U goes where the focus is
    AddressBar,   // Ctrl+U goes from the address bar, which opens the source (Chromium)
    PageDocument, // F6 moves it on to the page's document: Ctrl+U edits the address bar (Firefox)
};

// What the clipboard holds when the core reads it.
struct ClipboardRead {
    enum Kind {
        Text,       // text, in `text`
        NoText,     // no text at all (emptied, or a picture)
        Unreadable, // text is there but could not be read now (another program holds it)
        // The read goes on without us (it waits on another program): ClipboardChanged comes
        // again once it has ended, and the next read gives what it found.
        Pending,
    } kind = NoText;
    std::u16string text;
};

// Where a copy was made, by the marks the browser puts on it beside its text.
enum class CopyOrigin {
    SourceTab, // marked as a copy from a view-source tab
    PageTab,   // marked as a copy from a page: the keys reached a tab that is not the source
    Unmarked,  // the browser put no marks on it, or they could not be read
};

// The marks that go with the clipboard's text, as the shell found them: the address of the
// document the selection was copied from, where the browser names it (Windows' "HTML Format"
// header "SourceURL:"), and the markup that tells the tab, converted to UTF-8, at most
// kMarksHtmlLimit bytes of it: the start of the copy's HTML flavour ("HTML Format" on
// Windows, "text/html" on X11), or Firefox's selection context ("text/_moz_htmlcontext"),
// which alone tells its source view from a page for every kind of source.
inline constexpr std::size_t kMarksHtmlLimit = 64 * 1024;
struct CopyMarks {
    std::u16string sourceUrl; // empty when the browser names none
    std::string html;         // empty when the copy has no HTML flavour
};

// How hard the browser's helper processes have worked: every process of the browser's process
// tree (the window's process, its children, their children, ...) but the window's own process
// (renderers and content processes, where the source tab's load and copies run).
struct BrowserWork {
    bool known = false; // false: the shell cannot measure it here (the core then goes without)
    // CPU time (user and system) those processes used since Port::MarkBrowserWork, in ms. It
    // only grows: a process that ended keeps the share it was seen to use.
    Millis cpu = 0;
    // How many of them started after MarkBrowserWork (Chromium and Edge start a renderer of its
    // own for every source tab; Firefox reuses a content process).
    int fresh = 0;
    // How long their main threads waited for a processor while ready to run since the mark, in
    // ms, where the shell can tell: on a machine with no core free a tab at work waits rather
    // than works, and the wait counts as its work.
    std::optional<Millis> waited;
    // The CPU time the machine's processors left unused since MarkBrowserWork, in ms summed
    // over them; none when the shell cannot tell. A tab that uses little of a core is idle only
    // while a core was free for it: on a machine with none, a tab at work gets a share too
    // small to tell from the end of its work.
    std::optional<Millis> spare;
    // The bytes the browser's network service (Chromium's process of its own for the
    // network) has read since the mark, where the shell can tell: a source tab that downloads
    // the page again (Chromium's) reads it there, and a server still sending it shows as a
    // count still growing. None for a browser without one or where it cannot be read.
    std::optional<std::uint64_t> networkRead;
};

// How a capture ended, for a caller that has to tell it apart without reading messages
// (the Linux edition's one-shot mode turns it into an exit status).
enum class Outcome {
    Complete,        // the whole source is shown
    MaybeIncomplete, // the longest copy is shown; the user was told it may be incomplete
    // The whole copy is shown, but the browser's source view may have altered it (it repeats
    // part of a character reference that its load cut); the user was told where.
    MaybeAltered,
    NothingCopied, // no source came; the user was told why
    Cancelled,     // a new press or the window's closing ended it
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
    // How the focus leaves the page's text fields before Ctrl+U, for the browser found.
    virtual LeaveFields FieldsBeforeViewSource() = 0;
    // Plays one shortcut to the browser's window, all its keys together. The core calls it
    // only while the browser is in front; false when the browser was no longer in front as
    // the keys were to go out, and nothing was sent.
    virtual bool Play(Shortcut shortcut) = 0;

    // Empties the clipboard. May throw the platform's error when another program holds the
    // clipboard; the core calls it before it changes any state of its own.
    virtual void ClearClipboard() = 0;
    virtual ClipboardRead ReadClipboard() = 0;
    // Whether the clipboard's current content was put there by the browser's process.
    virtual bool CopyIsBrowsers() = 0;
    // The marks of the clipboard's current content (asked right after ReadClipboard).
    virtual CopyMarks MarksOfCopy() = 0;
    // The whole of the HTML flavour of the clipboard's current content, as UTF-8: on Windows
    // the markup of "HTML Format" (StartHTML to EndHTML), on X11 all of "text/html". Asked
    // once a capture's text is to be shown, while the clipboard still holds the copy it came
    // from (it is 4 to 6 times the text). Nothing when there is none, or it cannot be read
    // whole.
    virtual std::optional<std::string> SourceViewMarkup() = 0;

    // Remembers the browser's helper processes as they are now and starts counting their CPU
    // time from here (called right before Ctrl+U).
    virtual void MarkBrowserWork() = 0;
    // The work of the browser's helper processes since the mark (called every few tens of ms
    // while a capture waits for the source).
    virtual BrowserWork SampleBrowserWork() = 0;

    // Replaces the text shown in the window's text box.
    virtual void ShowText(std::u16string text) = 0;
    // Keeps the window above all others (true) or ends that (false), without activating it.
    virtual void SetTopmost(bool on) = 0;
    // Brings our own window to the front.
    virtual void BringOwnWindowForward() = 0;
    // Whether another program's copy, shown in the text box while no capture runs, brings our
    // window to the front too. The Windows edition does, as it always has; the Linux edition
    // does not: a user who copies in an editor and types on would have the keys land in our
    // text box, and a capture of another instance of ours lose its keys to our window.
    virtual bool RaisesForOtherCopies() { return true; }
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
