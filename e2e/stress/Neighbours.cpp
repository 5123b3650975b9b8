#include "Neighbours.h"

#include "../common/TextFile.h"
#include "../common/WindowObject.h"
#include "../driver/Programs.h"
#include "../driver/Wait.h"
#include "../neighbour/protocol.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <stdexcept>

namespace stress {
namespace {

constexpr DWORD kNeighbourTimeoutMs = 10000;
constexpr DWORD kCloseTimeoutMs = 3000;
// A neighbour that is idle answers well within this; one that hangs does not.
constexpr DWORD kAnswerMs = 200;
// A probe whose message is not handled within this ends the probing: the program hangs.
constexpr DWORD kProbeGiveUpMs = 60000;
constexpr DWORD kProbeIntervalMs = 25;
constexpr DWORD kReadBackIntervalMs = 2;
// Two limits far beyond any text of the tests, taken in turn, so each probe is told apart
// from the one before; the freeze probe's series counts up from its base.
constexpr LPARAM kLimits[2] = {0x7FFFFF00, 0x7FFFFF01};
constexpr DWORD_PTR kLimitBase = 0x7FF00000;
constexpr wchar_t kCounterClass[] = L"SourceCaptureStressChangeCounter";

// False means no answer came in time or the window is gone; `limit` then holds nothing to rely on.
bool ReadLimit(HWND memo, DWORD timeoutMs, DWORD_PTR& limit) {
    return SendMessageTimeoutW(memo, EM_GETLIMITTEXT, 0, 0, SMTO_NORMAL, timeoutMs, &limit) != 0;
}

} // namespace

Neighbour::Neighbour(const std::wstring& exe, const std::wstring& arguments)
    : process_(e2e::ChildProcess::Start(exe, arguments)) {
    // Made 5,000 windows first, it may take a while (over two minutes on a loaded machine);
    // each look walks every top-level window, which under Wine competes with the making of
    // them, so the looks are a second apart.
    const DWORD start = GetTickCount();
    for (;;) {
        control_ =
            e2e::FindTopLevelWindow(process_.Id(), neighbour::kControlClass, e2e::Hidden::Too);
        // The window is looked for before the clock is checked, so one found in the last look
        // still counts. An early exit of the process ends the wait at once. The unsigned
        // subtraction survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 gives 32 ms.
        if (control_ || !process_.IsRunning() || GetTickCount() - start > e2e::kStartTimeoutMs * 10)
            break;
        e2e::PumpFor(1000);
    }
    if (!control_)
        throw e2e::CaseError("the neighbour (" + e2e::ToUtf8(arguments) +
                             ") showed no control window");
}

Neighbour::~Neighbour() {
    if (!process_.IsRunning())
        return;
    // A program that hangs would leave WM_CLOSE in its queue, so it is asked first and the close
    // timeout is not spent on it. One that answers but does not exit within kCloseTimeoutMs is
    // killed as well.
    if (Answers(kAnswerMs)) {
        PostMessageW(control_, WM_CLOSE, 0, 0);
        if (e2e::WaitForObject(process_.Handle(), kCloseTimeoutMs))
            return;
    }
    Kill();
}

int Neighbour::Notifications() const {
    return static_cast<int>(
        e2e::Ask(control_, neighbour::kMsgNotifications, 0, 0, kNeighbourTimeoutMs));
}

DWORD Neighbour::LastHeard() const {
    return static_cast<DWORD>(
        e2e::Ask(control_, neighbour::kMsgLastHeard, 0, 0, kNeighbourTimeoutMs));
}

int Neighbour::WindowCount() const {
    return static_cast<int>(
        e2e::Ask(control_, neighbour::kMsgWindowCount, 0, 0, kNeighbourTimeoutMs));
}

HWND Neighbour::Next() const {
    return reinterpret_cast<HWND>(
        e2e::Ask(control_, neighbour::kMsgNext, 0, 0, kNeighbourTimeoutMs));
}

bool Neighbour::Answers(DWORD timeoutMs) const {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(control_, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &result) != 0;
}

void Neighbour::Hang(DWORD ms) const {
    // Posted, because a send would not return before the hang is over. The hang is then seen as a
    // WM_NULL left unanswered for kAnswerMs, so `ms` has to be clearly longer than that: a hang of
    // 100 ms would still answer within 200 ms and end in the exception.
    PostMessageW(control_, neighbour::kMsgHang, ms, 0);
    if (!e2e::WaitUntil([&] { return !Answers(kAnswerMs); }, kNeighbourTimeoutMs))
        throw e2e::CaseError("the neighbour still answers after it was told to hang");
}

void Neighbour::DelayedCopy() const {
    PostMessageW(control_, neighbour::kMsgDelayedCopy, 0, 0);
}

void Neighbour::Kill() {
    // TerminateProcess only starts the ending; the wait lets callers rely on the process being
    // gone, within the timeout.
    TerminateProcess(process_.Handle(), 1);
    e2e::WaitForObject(process_.Handle(), kNeighbourTimeoutMs);
}

FreezeProbe::FreezeProbe(HWND memo) : memo_(memo) {
    // The thread may run before the constructor returns. That works because the atomics have their
    // initial values before this body starts. It keeps `this`, so the object must stay where it is
    // until Stop.
    thread_.reset(CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr));
    if (!thread_)
        throw std::runtime_error("cannot start the freeze probe's thread");
}

DWORD FreezeProbe::Stop() {
    if (thread_) {
        stop_ = true;
        // Run looks at stop_ only between its calls, so this can last as long as one read, up to
        // kProbeGiveUpMs. A second call, such as the destructor's, finds no thread and just
        // returns the figure.
        WaitForSingleObject(thread_.get(), INFINITE);
        thread_.reset();
    }
    return longest_;
}

DWORD WINAPI FreezeProbe::ThreadMain(void* self) {
    static_cast<FreezeProbe*>(self)->Run();
    return 0;
}

void FreezeProbe::Run() {
    DWORD_PTR original = 0;
    if (!ReadLimit(memo_, kProbeGiveUpMs, original))
        return;
    // A probe is a limit posted to Memo1, one every interval, each the next of a series; the
    // limit read back tells how far SourceCapture got through them. A probe counts as handled
    // once it or a later one is: Wine's message box can end without delivering a message
    // posted as its OK comes, and SourceCapture's thread has moved on all the same.
    struct Posted {
        DWORD seq;
        DWORD at;
    };
    std::deque<Posted> waiting;
    DWORD seq = 0, lastPost = 0;
    auto handledUpTo = [&](DWORD upTo, DWORD now) {
        while (!waiting.empty() && waiting.front().seq <= upTo) {
            longest_ = std::max<DWORD>(longest_, now - waiting.front().at);
            waiting.pop_front();
            ++probes_;
        }
    };
    auto post = [&] {
        lastPost = GetTickCount();
        if (!PostMessageW(memo_, EM_SETLIMITTEXT, static_cast<WPARAM>(kLimitBase + ++seq), 0))
            return false; // Memo1 has gone
        waiting.push_back({seq, lastPost});
        return true;
    };
    if (!post())
        return;
    // Once stopped, the probes go on until every one posted before the stop is settled.
    std::optional<DWORD> stopSeq;
    for (;;) {
        DWORD_PTR limit = 0;
        if (!ReadLimit(memo_, kProbeGiveUpMs, limit))
            break; // it no longer answers at all
        const DWORD now = GetTickCount();
        // Another value is SourceCapture's own (the text box sets its limit): no probe's.
        if (limit > kLimitBase && limit <= kLimitBase + seq)
            handledUpTo(static_cast<DWORD>(limit - kLimitBase), now);
        if (!waiting.empty() && now - waiting.front().at > kProbeGiveUpMs)
            break;
        if (stop_ && !stopSeq)
            stopSeq = seq;
        if (stopSeq && (waiting.empty() || waiting.front().seq > *stopSeq))
            break;
        if (now - lastPost >= kProbeIntervalMs && !post())
            break;
        Sleep(kReadBackIntervalMs);
    }
    // A probe still waiting at the end counts for as long as it has waited.
    const DWORD end = GetTickCount();
    for (const Posted& p : waiting)
        longest_ = std::max<DWORD>(longest_, end - p.at);
    // Behind the probes still queued, whenever SourceCapture takes them.
    PostMessageW(memo_, EM_SETLIMITTEXT, original, 0);
}

DWORD TimeUntilPostedHandled(HWND memo) {
    DWORD_PTR original = 0;
    if (!ReadLimit(memo, kProbeGiveUpMs, original))
        throw e2e::CaseError("Memo1 does not answer");
    // The marker must differ from the present limit, or the first read would match before the
    // message was handled: with 0x7FFFFF00 already set, 0x7FFFFF01 is taken.
    const LPARAM limit = original == static_cast<DWORD_PTR>(kLimits[0]) ? kLimits[1] : kLimits[0];
    const DWORD start = GetTickCount();
    PostMessageW(memo, EM_SETLIMITTEXT, static_cast<WPARAM>(limit), 0);
    for (DWORD_PTR now = original; now != static_cast<DWORD_PTR>(limit);) {
        if (!ReadLimit(memo, kProbeGiveUpMs, now))
            throw e2e::CaseError("Memo1 does not answer");
        if (now != static_cast<DWORD_PTR>(limit))
            e2e::PumpFor(kReadBackIntervalMs);
    }
    const DWORD waited = GetTickCount() - start;
    // Restored only after the time was taken, so this call is not part of the result.
    e2e::Ask(memo, EM_SETLIMITTEXT, original, 0);
    return waited;
}

ChangeCounter::ChangeCounter() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kCounterClass;
    RegisterClassExW(&wc); // fails harmlessly once registered
    // Passing `this` as the creation parameter is what lets WindowProc find the object.
    window_.reset(CreateWindowExW(0, kCounterClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), this));
    if (!window_ || !AddClipboardFormatListener(window_.get()))
        throw std::runtime_error("cannot listen to clipboard changes");
}

ChangeCounter::~ChangeCounter() {
    // Must come before window_ is destroyed, which happens after this body.
    RemoveClipboardFormatListener(window_.get());
}

LRESULT CALLBACK ChangeCounter::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = e2e::WindowObject<ChangeCounter>(hwnd, message, lParam);
    if (self && message == WM_CLIPBOARDUPDATE) {
        ++self->changes_;
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace stress
