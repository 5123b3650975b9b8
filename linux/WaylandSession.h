// The Wayland half of the Linux shell: the capture core's requests for the browser's window,
// keys and clipboard, on a wlroots compositor (sway). The shell keeps what both sessions
// share (the view, the trace, the work of the browser's processes) and hands these on.
//
// The clipboard is read as soon as a new selection is announced, off the window's thread: the
// text and the start of the flavour with the browser's marks, each through a pipe with a
// bound. The core hears of the change only once that read has ended, so that every read it
// makes gives the new copy, never the contents from before it.
#pragma once

#include "capture/Port.h"

#include "BrowserWorkMeter.h"
#include "WaylandChoice.h"
#include "WaylandDesktop.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;

namespace sclinux {

class WaylandSession : public QObject {
    Q_OBJECT
public:
    // Throws std::runtime_error when the compositor is gone or lacks a protocol.
    WaylandSession(std::vector<std::string> names, std::function<void(const QString&)> trace);
    // The browsers' executable names to look for from the next capture on.
    void SetNames(std::vector<std::string> names) { names_ = std::move(names); }
    ~WaylandSession() override;

    // Called on the window's thread for every clipboard change, once what it holds is read.
    void OnClipboardChanged(std::function<void()> handler) { changed_ = std::move(handler); }

    std::string MissingKeys() const { return desktop_.KeyboardError(); }
    bool FindBrowser();
    // The browser's process, where the compositor tells it (0: not known).
    unsigned long BrowserPid() const { return browser_ ? browser_->pid : 0; }
    bool TitlesViewSource() const;
    void BringBrowserForward();
    bool BrowserInFront();
    std::optional<std::string> BrowserTitle();
    bool Play(capture::Shortcut shortcut);

    void ClearClipboard();
    capture::ClipboardRead ReadClipboard();
    bool CopyIsBrowsers();
    capture::CopyMarks MarksOfCopy();
    std::optional<std::string> SourceViewMarkup();

    // Our own window (the one whose app id is ours, in our process): brought forward.
    void BringOwnWindowForward();

    // The work of the browser's helper processes, from /proc as on X11.
    BrowserWorkMeter& Work() { return work_; }

private:
    struct Read; // one selection's text and marks, read off the window's thread
    void Dispatch();
    void SelectionAnnounced();
    void ReadEnded(std::shared_ptr<Read> read);
    const Toplevel* BrowserToplevel() const;

    WaylandDesktop desktop_;
    ProcFs procs_;
    BrowserWorkMeter work_{procs_};
    QSocketNotifier* notifier_ = nullptr;
    std::vector<std::string> names_;
    std::function<void(const QString&)> trace_;
    std::function<void()> changed_;
    std::optional<WaylandWindow> browser_;
    // The latest selection's read, once it has ended (its serial is the selection's).
    std::shared_ptr<Read> read_;
    std::uint64_t clearedSerial_ = 0; // the selection that our clear replaced
    bool cleared_ = false;
};

} // namespace sclinux
