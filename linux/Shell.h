// The Linux shell around the capture core: the core's port on X11 or Wayland, and Qt. It joins
// three parts by their signals: the session's port (the browser's window, keys, clipboard and
// work: SessionPort), the hotkey (HotkeyWatch) and the --report trace (CaptureTrace), and glues
// the core to the view. It turns the platform's callbacks into the core's events and the core's
// requests into calls on those parts, and nothing else.
#pragma once

#include "capture/Capture.h"
#include "capture/Port.h"

#include "CaptureTrace.h"
#include "CommandLine.h"
#include "HotkeyWatch.h"
#include "SessionPort.h"
#include "View.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace sclinux {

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
    bool HotkeyIsDesktops() const { return hotkey_.IsDesktops(); }
    // The desktop's answer to a hotkey bound through its shortcut portal (GrabHotkey and
    // ChangeHotkey answer at once with nothing there): what the user is told, and whether the
    // hotkey is bound.
    void OnDesktopHotkey(std::function<void(const QString& message, bool bound)> told) {
        desktopHotkey_ = std::move(told);
    }
    bool HotkeyHeld() const { return hotkey_.Held(); }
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
    // Another program's copy shows in the text box without taking the front from it.
    bool RaisesForOtherCopies() override { return false; }
    void ShowProgress(std::u16string_view status) override;
    void TellUser(std::u16string_view message) override;
    void Finished(capture::Outcome outcome) override;
    capture::Millis Now() override;
    void WakeAt(capture::Millis at) override;

private:
    // Runs one of the core's events, then handles whatever our X connection queued meanwhile.
    void Dispatch(const std::function<void()>& event);
    // The hotkey's keys are up again after its press at `downAt`.
    void HotkeyReleased(std::chrono::steady_clock::time_point downAt);
    // A message of the shell's own (the hotkey's), told as it is.
    void TellAsIs(const QString& message);

    Options options_;
    std::string sessionNote_;
    bool noteDue_ = false; // the capture found no browser: the session's note goes with it
    CaptureTrace trace_;
    SessionPort session_;
    HotkeyWatch hotkey_{session_};
    std::unique_ptr<capture::Capture> capture_;
    View* view_ = nullptr;
    QTimer wake_;
    // The page's address, from the source tab's title at the capture's Ctrl+A (empty: none).
    QString address_;
    bool topmost_ = false;
    // The window in front at the press, for a capture with no window of ours to end in.
    unsigned long frontAtPress_ = 0;
    bool keyErrorTold_ = false;
    QString lastMessage_;
    std::function<void(const QString&, bool)> desktopHotkey_;
};

} // namespace sclinux
