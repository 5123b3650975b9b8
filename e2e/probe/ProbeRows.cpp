#include "ProbeRows.h"

#include <atomic>
#include <cstring>
#include <functional>

namespace probe {
namespace {

constexpr UINT kAsk = WM_APP + 1; // another program asks our window; we answer kOurAnswer
constexpr LRESULT kOurAnswer = 42;
// Our thread takes in nothing this long; the outcome of a call that does not wait for us comes
// well within it, even on a loaded machine.
constexpr DWORD kBusyMs = 1500;
// The most a row waits for an outcome that is on its way; generous.
constexpr DWORD kLimitMs = 10000;
constexpr char16_t kOurText[] = u"our copy";
constexpr char16_t kOurClass[] = u"SourceCaptureProbeOurs";

struct OurState {
    int keysDown = 0;
};
OurState gOurs;

LRESULT CALLBACK OurProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);

HGLOBAL TextBlock(const char16_t* text) {
    const size_t bytes = (std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t);
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!g)
        return nullptr;
    void* p = GlobalLock(g);
    std::memcpy(p, text, bytes);
    GlobalUnlock(g);
    return g;
}

LRESULT CALLBACK OurProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case kAsk:
        return kOurAnswer;
    case WM_KEYDOWN:
        if (wParam == kProbeKey)
            ++gOurs.keysDown;
        return 0;
    case WM_RENDERFORMAT:
        if (wParam == CF_UNICODETEXT)
            SetClipboardData(CF_UNICODETEXT, TextBlock(kOurText));
        return 0;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

// A window of our thread, shown and in front, for one row.
class OurWindow {
public:
    OurWindow() {
        gOurs = {};
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = OurProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = winapi::as_wcstr(kOurClass);
        RegisterClassExW(&wc); // fails harmlessly when the class is there from a row before
        hwnd_ = CreateWindowExW(0, winapi::as_wcstr(kOurClass), winapi::as_wcstr(u"probe"),
                                WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        ShowWindow(hwnd_, SW_SHOW);
        SetForegroundWindow(hwnd_);
        SetFocus(hwnd_);
    }
    ~OurWindow() {
        if (hwnd_)
            DestroyWindow(hwnd_);
    }
    OurWindow(const OurWindow&) = delete;
    OurWindow& operator=(const OurWindow&) = delete;
    HWND get() const { return hwnd_; }

private:
    HWND hwnd_ = nullptr;
};

// Our thread takes in messages until `done` holds or `ms` have passed.
bool TakeIn(DWORD ms, const std::function<bool()>& done) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        if (done())
            return true;
        if (GetTickCount() - start >= ms)
            return false;
        Sleep(10);
    }
}

// Our window copies kOurText onto the clipboard, rendered at once or only when read (`late`).
void OurCopy(HWND ours, bool late) {
    if (!OpenClipboard(ours))
        return;
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, late ? nullptr : TextBlock(kOurText));
    CloseClipboard();
}

std::string AnswerText(std::optional<LRESULT> a) {
    return a ? std::to_string(*a) : "no answer yet";
}

std::string CopiedText(std::optional<bool> c) {
    return !c ? "not copied yet" : *c ? "copied" : "failed";
}

std::string Utf8(const char16_t* s) {
    std::string out;
    for (; *s; ++s)
        out += *s < 0x80 ? static_cast<char>(*s) : '?';
    return out;
}

// --- rows ----------------------------------------------------------------------------------

// Another program's SendMessageW to our window while our thread takes in nothing: it returns
// our answer, and only once we take the message in.
std::string SendToOurBusyWindow(Other& other) {
    OurWindow ours;
    other.Send(ours.get(), kAsk);
    Sleep(kBusyMs);
    std::string s = "while we are busy: " + AnswerText(other.Answer(true));
    TakeIn(kLimitMs, [&] { return other.Answer(false).has_value(); });
    return s + "; once we take messages in: " + AnswerText(other.Answer(false));
}

// Another program copies while a window of ours owns the clipboard (rendered at once) and our
// thread takes in nothing.
std::string OtherCopiesWhileOurWindowOwns(Other& other) {
    OurWindow ours;
    OurCopy(ours.get(), false);
    other.Copy();
    Sleep(kBusyMs);
    std::string s = "while we are busy: " + CopiedText(other.Copied(true));
    TakeIn(kLimitMs, [&] { return other.Copied(false).has_value(); });
    s += "; once we take messages in: " + CopiedText(other.Copied(false));
    if (GetClipboardOwner() == other.Window())
        s += ", owned by the other program";
    return s;
}

// A thread of ours reads or empties the clipboard while a window of our main thread owns it and
// the main thread takes in nothing.
struct Job {
    bool empty = false;
    std::atomic<bool> done{false};
    std::string result;
};

DWORD WINAPI RunJob(LPVOID p) {
    Job& job = *static_cast<Job*>(p);
    std::string result = "could not open the clipboard";
    if (OpenClipboard(nullptr)) {
        if (job.empty) {
            result = EmptyClipboard() ? "emptied" : "not emptied";
        } else {
            HANDLE data = GetClipboardData(CF_UNICODETEXT);
            const void* text = data ? GlobalLock(data) : nullptr;
            result =
                text ? "read \"" + Utf8(static_cast<const char16_t*>(text)) + "\"" : "read nothing";
            if (text)
                GlobalUnlock(data);
        }
        CloseClipboard();
    }
    job.result = result;
    job.done = true;
    return 0;
}

std::string OurThread(bool late, bool empty) {
    OurWindow ours;
    OurCopy(ours.get(), late);
    Job job;
    job.empty = empty;
    HANDLE thread = CreateThread(nullptr, 0, RunJob, &job, 0, nullptr);
    if (!thread)
        return "no thread";
    Sleep(kBusyMs);
    std::string s = "while we are busy: " + (job.done ? job.result : std::string("not done"));
    TakeIn(kLimitMs, [&] { return job.done.load(); });
    s += "; once we take messages in: " + (job.done ? job.result : std::string("not done"));
    // The thread ends before its job goes.
    WaitForSingleObject(thread, kLimitMs);
    CloseHandle(thread);
    return s;
}

std::string OurThreadReadsOurCopy(Other&) {
    return OurThread(false, false);
}
std::string OurThreadReadsOurLateCopy(Other&) {
    return OurThread(true, false);
}
std::string OurThreadEmptiesOurCopy(Other&) {
    return OurThread(false, true);
}

// A call of ours that meets another program's window in a hang: the other program copies for
// delayed rendering (its window owns the clipboard) and then hangs `hangMs`. What the call gave,
// and whether it returned before or once the owner answered again.
std::string CallMeetsHungOwner(Other& other, DWORD hangMs, const std::function<std::string()>& call,
                               bool openFirst) {
    OurWindow ours;
    other.CopyLate();
    if (!TakeIn(kLimitMs, [&] { return other.Copied(false).has_value(); }))
        return "the other program's copy did not end";
    if (openFirst && !OpenClipboard(nullptr))
        return "could not open the clipboard before the hang";
    other.Hang(hangMs);
    std::string s = call();
    const DWORD returned = GetTickCount();
    if (openFirst)
        CloseClipboard();
    std::optional<DWORD> ended;
    TakeIn(kLimitMs + hangMs, [&] { return (ended = other.HangEnded()).has_value(); });
    if (!ended)
        return s + "; the owner's hang never ended";
    return s + (static_cast<int32_t>(returned - *ended) >= 0 ? "; once the owner answered again"
                                                             : "; before the owner answered again");
}

std::string OpenWhileOwnerHangs1s(Other& other) {
    return CallMeetsHungOwner(
        other, 1000, [] { return std::string(OpenClipboard(nullptr) ? "opened" : "not opened"); },
        false);
}

std::string EmptyWhileOwnerHangs8s(Other& other) {
    return CallMeetsHungOwner(
        other, 8000,
        [] {
            SetLastError(0);
            const bool emptied = EmptyClipboard();
            return std::string(emptied ? "emptied" : "not emptied") + ", last error " +
                   std::to_string(GetLastError());
        },
        true);
}

std::string SendAbortIfHungToA300msHang(Other& other) {
    return CallMeetsHungOwner(
        other, 300,
        [&other] {
            DWORD_PTR r = 0;
            return std::string(
                SendMessageTimeoutW(other.Window(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &r)
                    ? "answered"
                    : "gave up");
        },
        false);
}

// Our window in front asks for another program's window to come forward, and a key goes out
// `delayMs` later: where it lands. (What GetForegroundWindow says in between is a race with the
// other program's thread, and no row.)
std::string KeyAfterForeground(Other& other, DWORD delayMs) {
    OurWindow ours;
    if (!TakeIn(kLimitMs, [&] { return GetForegroundWindow() == ours.get(); }))
        return "our window never came to the front";
    SetForegroundWindow(other.Window());
    Sleep(delayMs);
    keybd_event(kProbeKey, 0, 0, 0);
    keybd_event(kProbeKey, 0, KEYEVENTF_KEYUP, 0);
    TakeIn(kLimitMs, [&] { return other.KeysDown() + gOurs.keysDown > 0; });
    if (other.KeysDown() > 0 && gOurs.keysDown > 0)
        return "the key reached both";
    return other.KeysDown() > 0 ? "the key reached the other program"
           : gOurs.keysDown     ? "the key reached us"
                                : "the key reached nobody";
}

std::string KeyAfter1(Other& o) {
    return KeyAfterForeground(o, 1);
}
std::string KeyAfter10(Other& o) {
    return KeyAfterForeground(o, 10);
}
std::string KeyAfter30(Other& o) {
    return KeyAfterForeground(o, 30);
}

} // namespace

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"another program sends to our busy window",
         "while we are busy: no answer yet; once we take messages in: 42", SendToOurBusyWindow},
        {"another program copies while our window owns the clipboard",
         "while we are busy: not copied yet; once we take messages in: copied, owned by the "
         "other program",
         OtherCopiesWhileOurWindowOwns},
        {"our thread reads what our window copied",
         "while we are busy: read \"our copy\"; once we take messages in: read \"our copy\"",
         OurThreadReadsOurCopy},
        {"our thread reads what our window renders late",
         "while we are busy: not done; once we take messages in: read \"our copy\"",
         OurThreadReadsOurLateCopy},
        {"our thread empties what our window copied",
         "while we are busy: not done; once we take messages in: emptied", OurThreadEmptiesOurCopy},
        {"our OpenClipboard while the owner of a late copy hangs 1 s",
         "opened; once the owner answered again", OpenWhileOwnerHangs1s},
        {"our EmptyClipboard while the owner of a late copy hangs 8 s",
         "emptied, last error 1460; before the owner answered again", EmptyWhileOwnerHangs8s},
        {"SendMessageTimeoutW, abort if hung, 2 s, to a window in a 300 ms hang",
         "answered; once the owner answered again", SendAbortIfHungToA300msHang},
        {"a key 1 ms after another program's window is asked forward",
         "the key reached the other program", KeyAfter1},
        {"a key 10 ms after another program's window is asked forward",
         "the key reached the other program", KeyAfter10},
        {"a key 30 ms after another program's window is asked forward",
         "the key reached the other program", KeyAfter30},
    };
    return rows;
}

std::string Report(const Row& row, const std::string& outcome, const char* where) {
    if (outcome == row.wine)
        return std::string("agrees: ") + row.name + ": " + outcome;
    return std::string("DIFFERS: ") + row.name + ":\n  the table (as Wine does it): " + row.wine +
           "\n  " + where + " gave: " + outcome;
}

} // namespace probe
