// The Windows side of the capture core: the port through which the core finds the browser,
// plays the shortcuts, reads the clipboard and shows the result, built on the finder, the
// shortcut unit, the clipboard object, the text box and the form's style. Its wake-ups are
// timer messages to a hidden window of its own.
#pragma once

#include "BrowserWorkMeter.h"
#include "ClipboardWorker.h"
#include "capture/Port.h"
#include "vcl/AllocateHWnd.h"
#include "winapi/winapi.h"

#include <cstdint>
#include <string>
#include <vector>

class TForm1;

namespace app {
// What the user is told when the system has run out of what a capture needs.
inline constexpr char16_t kTimerRefused[] =
    u"Windows refused the timer that the capture needs to go on, so the capture was stopped. "
    u"A source tab that it opened may still be open in the browser. Close some programs, then "
    u"try again.";
inline constexpr char16_t kWorkerMissing[] =
    u"The clipboard could not be read, because Windows refused the thread that reads it, so no "
    u"capture was started and no keys were sent to the browser. Close some programs, then "
    u"start SourceCapture again.";
} // namespace app
namespace capture {
class Capture;
}
namespace vcl {
struct TMessage;
}

class TCapturePort : public capture::Port {
public:
    explicit TCapturePort(TForm1& form);
    ~TCapturePort() override;
    TCapturePort(const TCapturePort&) = delete;
    TCapturePort& operator=(const TCapturePort&) = delete;

    // The core that the timer's wake-ups go to.
    void Attach(capture::Capture* core) { FCore = core; }
    // Whether a capture can run (the clipboard's worker started); the user is told if not.
    bool ReadyToCapture();
    // A clipboard change, from inside the viewer chain's notification: it goes to the core,
    // and what the core tells the user meanwhile is shown once the notification has been
    // passed on, so that the viewers after ours do not wait for the user's OK.
    void ClipboardChanged();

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
    void WndProc(vcl::TMessage& Message);
    void ShowMessageBox(const std::u16string& text);
    // Posts again what a modal loop may have taken without delivering it.
    void RepostAfterModal();
    // For a while after a capture's end (or a message box's OK) Form1 is brought back when
    // no program's window is left in front.
    void WatchFront();
    void CheckFront();
    // The wake-up timer could not be set: the capture ends, and the user is told.
    void StopForRefusedTimer();

    TForm1& FForm;
    capture::Capture* FCore = nullptr;
    vcl::TAllocatedWnd FTimerWnd; // before the worker, which posts to it
    std::u16string FCaption;      // the form's own caption, kept while progress shows
    int FInNotification = 0;      // inside ClipboardChanged: messages wait
    std::vector<std::u16string> FWaitingMessages; // shown at the next kShowMessages
    bool FLeaveTopmostPending = false;            // kLeaveTopmost posted, not yet handled
    bool FTimerRefusedPending = false;            // kTimerRefused posted, not yet handled
    DWORD FFrontWatchStart = 0;                   // when WatchFront last began
    // GetTickCount wraps after 49 days; the clock the core sees does not.
    DWORD FLastTick = 0;
    capture::Millis FClock = 0;
    TBrowserWorkMeter FWork;
    // Reads and empties the clipboard off the window's thread.
    TClipboardWorker FClipboard;
};
