// The Linux shell around the capture core: the core's port on X11 or Wayland, and Qt. It turns
// the platform's callbacks (our X or Wayland connection's events, timers, the button) into the
// core's events and the core's requests into X11, Wayland and Qt calls, and nothing else.
#pragma once

#include "capture/Capture.h"
#include "capture/Port.h"

#include "CommandLine.h"
#include "View.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class QSocketNotifier;

namespace sclinux {

class GlobalShortcuts;
class WaylandSession;

class Shell : public QObject, public capture::Port {
    Q_OBJECT
public:
    // Throws std::runtime_error when the X display or one of the extensions that the shell
    // needs (XFixes) is missing, or on `wayland` the compositor or one of its protocols.
    // `sessionNote` is told with a capture that finds no browser (on a Wayland desktop whose
    // compositor lacks the protocols: why only XWayland browsers can be reached).
    explicit Shell(const Options& options, bool wayland = false, std::string sessionNote = {});
    ~Shell() override;

    void SetView(View* view) { view_ = view; }
    // Grabs the hotkey of the options on the X server; empty when it is ours, else what the
    // user is told. Its press then starts a capture once its keys are let go.
    std::string GrabHotkey();
    // Another hotkey, grabbed at once in place of the one held (which stays when the new one
    // cannot be had: the reason then).
    std::string ChangeHotkey(const Hotkey& hotkey);
    std::string HotkeyText() const { return options_.hotkey.text; }
    // On Wayland the hotkey is the desktop's: what GrabHotkey says then is a note, not a fault.
    bool HotkeyIsDesktops() const { return wl_ != nullptr || portalOnX_; }
    // The desktop's answer to a hotkey bound through its shortcut portal (GrabHotkey and
    // ChangeHotkey answer at once with nothing there): what the user is told, and whether the
    // hotkey is bound.
    void OnDesktopHotkey(std::function<void(const QString& message, bool bound)> told) {
        desktopHotkey_ = std::move(told);
    }
    bool HotkeyHeld() const { return hotkeyWanted_; }
    // The browser to look for (empty: any of the default list).
    void ChangeBrowser(const std::optional<std::string>& browser);
    // The button was pressed (or the one-shot capture starts).
    void Press();
    // The window is closing.
    void Cancel();
    bool Running() const { return capture_->Running(); }

    // capture::Port
    bool FindBrowser() override;
    void BringBrowserForward() override;
    bool BrowserInFront() override;
    std::optional<std::u16string> BrowserTitle() override;
    bool TitlesViewSource() override;
    capture::LeaveFields FieldsBeforeViewSource() override;
    bool Play(capture::Shortcut shortcut) override;
    void ClearClipboard() override;
    capture::ClipboardRead ReadClipboard() override;
    bool CopyIsBrowsers() override;
    capture::CopyMarks MarksOfCopy() override;
    std::optional<std::string> SourceViewMarkup() override;
    void MarkBrowserWork() override;
    capture::BrowserWork SampleBrowserWork() override;
    void ShowText(std::u16string text) override;
    void SetTopmost(bool on) override;
    void BringOwnWindowForward() override;
    void ShowProgress(std::u16string_view status) override;
    void TellUser(std::u16string_view message) override;
    void Finished(capture::Outcome outcome) override;
    capture::Millis Now() override;
    void WakeAt(capture::Millis at) override;

private:
    // Runs one of the core's events, then handles whatever our X connection queued meanwhile
    // (Xlib reads events into its own queue during any round trip, where the socket notifier
    // cannot see them).
    void Dispatch(const std::function<void()>& event);
    void DrainX();
    // The hotkey went down: the capture starts once its keys are up, so that no key of the
    // capture's goes out with the user's Alt or Shift still held (Ctrl+U would reach the
    // browser as Ctrl+Alt+U), and the server's grab of the keyboard has ended.
    void HotkeyPressed();
    void CheckHotkeyReleased();
    // Another program changed the keyboard map (a MappingNotify).
    void KeyboardMapChanged();
    // Binds `hotkey` through the desktop's shortcut portal where it has one (empty: asked),
    // else what the user is told.
    std::string BindDesktopHotkey(const Hotkey& hotkey);
    GlobalShortcuts& Portal();
    // On X11 under a Wayland desktop that has the shortcut portal: the hotkey is bound there.
    bool PortalUnderXWayland();
    void WriteReport(capture::Outcome outcome);
    // With --report: one line per key, clipboard change and read, focus request, change of the
    // focus or of the browser's title, with the time since the press, so that measurements can
    // say where a capture's time went and a failed test what the capture saw.
    void Trace(const QString& what);

    struct X;
    std::unique_ptr<X> x_;
    std::unique_ptr<WaylandSession> wl_;      // on Wayland, in place of x_
    std::unique_ptr<GlobalShortcuts> portal_; // the desktop's shortcut portal, on Wayland
    std::function<void(const QString&, bool)> desktopHotkey_;
    bool portalOnX_ = false; // X11 under XWayland, the hotkey the portal's
    QTimer portalHeld_;      // the portal's shortcut is down: the capture waits for its release
    std::string sessionNote_;
    bool noteDue_ = false; // the capture found no browser: the session's note goes with it
    std::unique_ptr<capture::Capture> capture_;
    Options options_;
    View* view_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    QTimer wake_;
    QTimer released_;
    std::chrono::steady_clock::time_point hotkeyAt_{};
    // The page's address, from the source tab's title at the capture's Ctrl+A (empty: none).
    QString address_;
    bool draining_ = false;
    bool hotkeyWanted_ = false;   // the hotkey was grabbed, and is kept across keyboard maps
    bool hotkeyLostTold_ = false; // the user was told that a new map lost it
    bool topmost_ = false;
    // The window in front at the press, for a capture with no window of ours to end in.
    unsigned long frontAtPress_ = 0;
    bool keyErrorTold_ = false;
    std::chrono::steady_clock::time_point pressedAt_{};
    std::chrono::steady_clock::time_point shownAt_{};
    QString lastMessage_;
    QStringList trace_;
    // What the trace said last of the focus and of the browser's title: it names changes only.
    QString tracedFocus_;
    QString tracedTitle_;
    // The browser's work as the trace last named it: busy or idle over the last 100 ms or
    // more, and how many helper processes ran (it names changes only).
    struct WorkTrace {
        std::deque<std::pair<capture::Millis, capture::Millis>> samples; // time, CPU
        bool busy = false;
        int fresh = -1;
        int processes = -1;
    } tracedWork_;
};

} // namespace sclinux
