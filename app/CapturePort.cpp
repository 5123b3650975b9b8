#include "CapturePort.h"

#include "HtmlFormat.h"
#include "Unit1.h"
#include "capture/Capture.h"
#include "shortcut/kdSendShortCut.h"
#include "vcl/AllocateHWnd.h"
#include "vcl/Exception.h"
#include "winapi/Handles.h"

#include <algorithm>

namespace {
constexpr UINT_PTR kWakeTimer = 1;
// After a capture's end Wine under load was seen to move the front to its desktop window a
// while after Form1 came forward (as the browser closed its source tab), leaving no program's
// window in front: Form1 is brought back if that happens within kFrontWatch.
constexpr UINT_PTR kFrontTimer = 2;
constexpr UINT kFrontPoll = 100;               // ms
constexpr DWORD kFrontWatch = 3000;            // ms
constexpr UINT kShowMessages = WM_APP + 1;     // posted: show the messages that waited
constexpr UINT kLeaveTopmost = WM_APP + 2;     // posted: Form1 no longer stays on top
constexpr UINT kClipboardJobDone = WM_APP + 3; // posted by the clipboard's worker
constexpr UINT kTimerRefused = WM_APP + 4;     // posted: the wake-up timer could not be set
constexpr capture::Millis kLeastTimer = 1;     // ms; the system raises shorter ones to its least
constexpr UINT kMessageStyle = MB_OK | MB_ICONWARNING;
constexpr char16_t kMessageCaption[] = u"SourceCapture";
// The longest the window's thread waits for the clipboard's worker: a read inside the viewer
// chain's notification, with the notification passed on after it (at most 2 s), stays within
// the 3 s that the window may go without taking in messages.
constexpr DWORD kReadWait = 500;  // ms
constexpr DWORD kClearWait = 250; // ms: a press goes on without the clear
constexpr char16_t kHtmlFormatName[] = u"HTML Format";

std::u16string ShortCutKeys(const char16_t* text) {
    std::u16string keys;
    ShortCutToKeys(text, keys);
    return keys;
}

HWND Allocated(vcl::TAllocatedWnd& wnd, HWND h) {
    wnd.reset(h);
    if (!wnd)
        throw vcl::EOutOfResources(u"TCapturePort: Cannot Allocate HWnd");
    return h;
}
} // namespace

TCapturePort::TCapturePort(TForm1& form)
    : FForm(form),
      FClipboard(Allocated(FTimerWnd,
                           vcl::AllocateHWnd(vcl::TWndMethod::Of<&TCapturePort::WndProc>(this))),
                 kClipboardJobDone, RegisterClipboardFormatW(winapi::as_wcstr(kHtmlFormatName))) {
    FLastTick = GetTickCount();
}

TCapturePort::~TCapturePort() {
    KillTimer(FTimerWnd.get(), kWakeTimer); // the window goes with its owner
    KillTimer(FTimerWnd.get(), kFrontTimer);
}

void TCapturePort::WndProc(vcl::TMessage& Message) {
    if (Message.Msg == WM_TIMER && Message.WParam == kWakeTimer) {
        KillTimer(FTimerWnd.get(), kWakeTimer);
        // The capture does not lean on the viewer chain alone: a change that no notification
        // told of is handled here as one.
        if (FForm.ZtClipDetector1)
            FForm.ZtClipDetector1->CheckForMissedChange();
        if (FCore)
            FCore->Wake();
        return;
    }
    if (Message.Msg == WM_TIMER && Message.WParam == kFrontTimer) {
        CheckFront();
        return;
    }
    if (Message.Msg == kClipboardJobDone) {
        // A read that the window's thread stopped waiting for has ended: the core looks again.
        if (FClipboard.TakeAwaited() && FCore)
            FCore->ClipboardChanged();
        return;
    }
    if (Message.Msg == kTimerRefused) {
        FTimerRefusedPending = false;
        StopForRefusedTimer();
        return;
    }
    if (Message.Msg == kLeaveTopmost) {
        FLeaveTopmostPending = false;
        // A capture begun since then keeps Form1 on top.
        if (!FCore || !FCore->Running())
            FForm.SetFormStyle(vcl::fsNormal);
        return;
    }
    if (Message.Msg == kShowMessages) {
        // Taken first: a message told while one of these boxes shows is posted anew.
        std::vector<std::u16string> messages = std::move(FWaitingMessages);
        FWaitingMessages.clear();
        for (const std::u16string& text : messages)
            ShowMessageBox(text);
        return;
    }
    Message.Result = DefWindowProcW(FTimerWnd.get(), Message.Msg, Message.WParam, Message.LParam);
}

void TCapturePort::ClipboardChanged() {
    if (!FCore)
        return;
    ++FInNotification;
    winapi::ScopeExit leave([this] { --FInNotification; });
    FCore->ClipboardChanged();
}

bool TCapturePort::FindBrowser() {
    TargetWnd = FindTopLevelWindowOf(app::kBrowserImage);
    return TargetWnd != nullptr;
}

void TCapturePort::BringBrowserForward() {
    SetForegroundWindow(TargetWnd);
}

bool TCapturePort::BrowserInFront() {
    return TargetWnd && GetForegroundWindow() == TargetWnd;
}

std::optional<std::u16string> TCapturePort::BrowserTitle() {
    if (!TargetWnd || !IsWindow(TargetWnd))
        return std::nullopt;
    // GetWindowTextW reads another program's caption without sending it a message, so a
    // hung browser cannot hold us here.
    WCHAR buffer[512] = {};
    int n = GetWindowTextW(TargetWnd, buffer, static_cast<int>(std::size(buffer)));
    const char16_t* text = winapi::as_u16cstr(buffer);
    return std::u16string(text, static_cast<size_t>(std::max(n, 0)));
}

bool TCapturePort::TitlesViewSource() {
    return true; // Microsoft Edge is of the Chromium family
}

capture::LeaveFields TCapturePort::FieldsBeforeViewSource() {
    return capture::LeaveFields::Stay; // Ctrl+U goes to Edge as it always has
}

bool TCapturePort::Play(capture::Shortcut shortcut) {
    using namespace app;
    using capture::Shortcut;
    // Each shortcut goes to the system whole, and only while the browser is in front: no
    // click between its keys can hand part of it to another window.
    switch (shortcut) {
    case Shortcut::ViewSource:
        return SendKeysToWindow(TargetWnd, ShortCutKeys(kViewSource), kRepeatCount);
    case Shortcut::SelectAll:
        return SendKeysToFront(TargetWnd, ShortCutKeys(kSelectAll), kRepeatCount);
    case Shortcut::Copy:
        return SendKeysToFront(TargetWnd, ShortCutKeys(kCopy), kRepeatCount);
    case Shortcut::CloseTab:
        return SendKeysToWindow(TargetWnd, ShortCutKeys(kCloseTab), kRepeatCount);
    case Shortcut::AddressBar:
        return SendKeysToWindow(TargetWnd, ShortCutKeys(kAddressBar), kRepeatCount);
    case Shortcut::NextPane:
        return SendKeysToWindow(TargetWnd, ShortCutKeys(kNextPane), kRepeatCount);
    }
    return false;
}

void TCapturePort::ClearClipboard() {
    // A clear that cannot be done at once (the former owner hangs, and is told of it) is left
    // to finish on its own: the capture tells the browser's copy from another by its owner.
    FClipboard.Clear(kClearWait);
}

capture::ClipboardRead TCapturePort::ReadClipboard() {
    // The browser's copies are read with their marks, which the core asks for next.
    std::optional<TClipboardWorker::Copy> copy = FClipboard.Read(CopyIsBrowsers(), kReadWait);
    if (!copy)
        return {capture::ClipboardRead::Pending, {}};
    return std::move(copy->read);
}

bool TCapturePort::CopyIsBrowsers() {
    HWND owner = GetClipboardOwner();
    DWORD ownerPid = 0, browserPid = 0;
    if (!owner || !TargetWnd || !GetWindowThreadProcessId(owner, &ownerPid) ||
        !GetWindowThreadProcessId(TargetWnd, &browserPid))
        return false;
    return ownerPid == browserPid;
}

capture::CopyMarks TCapturePort::MarksOfCopy() {
    // Edge puts the selection's markup beside its text, with the address of the document it
    // was copied from: a source tab's copy names "view-source:...".
    std::optional<TClipboardWorker::Copy> copy = FClipboard.Read(true, kReadWait);
    return copy ? std::move(copy->marks) : capture::CopyMarks();
}

std::optional<std::string> TCapturePort::SourceViewMarkup() {
    // Read with the copy's marks, from the same block: nothing is asked of the browser again.
    return FClipboard.TakeMarkup();
}

void TCapturePort::MarkBrowserWork() {
    DWORD pid = 0;
    if (!TargetWnd || !GetWindowThreadProcessId(TargetWnd, &pid))
        pid = 0;
    FWork.Mark(pid);
}

capture::BrowserWork TCapturePort::SampleBrowserWork() {
    return FWork.Sample();
}

void TCapturePort::ShowText(std::u16string text) {
    if (text.empty())
        FForm.Memo1->Lines().Clear();
    else
        FForm.Memo1->Lines().SetText(std::move(text));
}

void TCapturePort::SetTopmost(bool on) {
    // With thousands of windows on the desktop each change of the stacking order takes Wine
    // most of a second. The end of a capture makes two (Form1 to the front, then no longer on
    // top); posted, the second leaves the other messages room after the first.
    FLeaveTopmostPending = !on && PostMessageW(FTimerWnd.get(), kLeaveTopmost, 0, 0);
    if (on || !FLeaveTopmostPending)
        FForm.SetFormStyle(on ? vcl::fsStayOnTop : vcl::fsNormal);
}

void TCapturePort::BringOwnWindowForward() {
    SetForegroundWindow(FForm.Handle());
}

void TCapturePort::ShowProgress(std::u16string_view status) {
    if (status.empty()) {
        if (!FCaption.empty())
            FForm.SetCaption(FCaption);
        FCaption.clear();
        return;
    }
    if (FCaption.empty())
        FCaption = FForm.Caption();
    FForm.SetCaption(FCaption + u" - " + std::u16string(status));
}

void TCapturePort::TellUser(std::u16string_view message) {
    if (FInNotification == 0) {
        ShowMessageBox(std::u16string(message));
        return;
    }
    FWaitingMessages.emplace_back(message);
    if (FWaitingMessages.size() == 1 && !PostMessageW(FTimerWnd.get(), kShowMessages, 0, 0)) {
        // A full message queue: the user is told now rather than never.
        std::u16string text = std::move(FWaitingMessages.back());
        FWaitingMessages.clear();
        ShowMessageBox(text);
    }
}

void TCapturePort::ShowMessageBox(const std::u16string& text) {
    MessageBoxW(FForm.Handle(), winapi::as_wcstr(text.c_str()), winapi::as_wcstr(kMessageCaption),
                kMessageStyle);
    // The box's OK gives the front back to its owner, as Windows does; Wine under load was
    // seen to leave no window in front (or the closed box's handle). Another program's window
    // that came forward meanwhile keeps the front.
    WatchFront();
    RepostAfterModal();
}

void TCapturePort::WatchFront() {
    FFrontWatchStart = GetTickCount();
    CheckFront();
    // Without the timer the watch ends after its first look; no capture waits on it.
    SetTimer(FTimerWnd.get(), kFrontTimer, kFrontPoll, nullptr);
}

void TCapturePort::CheckFront() {
    // A new capture, or another program's window that came forward (the user's choice), ends
    // the watch; so does its time.
    HWND front = GetForegroundWindow();
    const bool nobodys = !front || front == GetDesktopWindow() || !IsWindow(front);
    if ((FCore && FCore->Running()) || (!nobodys && front != FForm.Handle()) ||
        GetTickCount() - FFrontWatchStart >= kFrontWatch) {
        KillTimer(FTimerWnd.get(), kFrontTimer);
        return;
    }
    if (nobodys)
        SetForegroundWindow(FForm.Handle());
}

void TCapturePort::RepostAfterModal() {
    // Wine's box takes a message posted to us as its OK comes and ends without delivering it
    // (seen: Form1 left on top for good). What was posted and not yet handled goes again; a
    // second delivery does nothing.
    if (FLeaveTopmostPending)
        PostMessageW(FTimerWnd.get(), kLeaveTopmost, 0, 0);
    if (!FWaitingMessages.empty())
        PostMessageW(FTimerWnd.get(), kShowMessages, 0, 0);
    if (FTimerRefusedPending)
        PostMessageW(FTimerWnd.get(), kTimerRefused, 0, 0);
    PostMessageW(FTimerWnd.get(), kClipboardJobDone, 0, 0);
}

void TCapturePort::Finished(capture::Outcome) {
    WatchFront();
}

capture::Millis TCapturePort::Now() {
    DWORD tick = GetTickCount();
    FClock += static_cast<DWORD>(tick - FLastTick);
    FLastTick = tick;
    return FClock;
}

void TCapturePort::WakeAt(capture::Millis at) {
    capture::Millis wait = std::max(at - Now(), kLeastTimer);
    if (SetTimer(FTimerWnd.get(), kWakeTimer,
                 static_cast<UINT>(std::min<capture::Millis>(wait, 0x7FFFFFFF)), nullptr))
        return;
    // Without its wake-up the capture would wait for ever. It is stopped once the core's call
    // has returned (the core is not to be ended from inside itself).
    if (!FTimerRefusedPending)
        FTimerRefusedPending = PostMessageW(FTimerWnd.get(), kTimerRefused, 0, 0) != FALSE;
}

void TCapturePort::StopForRefusedTimer() {
    if (!FCore || !FCore->Running())
        return;
    // The capture's own source tab is closed where it is in front; then the capture ends as
    // any other: Form1 no longer on top, its caption back, the user told.
    FCore->Cancel();
    KillTimer(FTimerWnd.get(), kWakeTimer);
    SetTopmost(false);
    ShowProgress(u"");
    BringOwnWindowForward();
    TellUser(app::kTimerRefused);
    Finished(capture::Outcome::Cancelled);
}

bool TCapturePort::ReadyToCapture() {
    if (FClipboard.Started())
        return true;
    TellUser(app::kWorkerMissing);
    return false;
}
