#include "ClipboardWorker.h"

#include "HtmlFormat.h"
#include "vcl/Exception.h"
#include "vcl/TClipboard.h"
#include "winapi/Handles.h"

#include <atomic>
#include <exception>
#include <memory>
#include <utility>

namespace {
// How long the worker lets a copy's owner take to answer before it reads the copy (which the
// owner may have to make) or empties the clipboard (which the owner is told of). Leaving a
// copy costs nothing, so a clear waits less for it than a read does.
constexpr UINT kReadOwnerTimeout = 2000; // ms
constexpr UINT kClearOwnerTimeout = 500; // ms
constexpr char16_t kOpenedByAnother[] = u"Cannot open clipboard: another program has it open";
} // namespace

// What the window's thread and the worker share. The window's thread writes the job while the
// worker is idle (`finished` set) and reads the results once `finished` is set again; the
// worker touches both only between `start` and `finished`.
struct TClipboardWorker::Shared {
    HWND notify = nullptr;
    UINT done = 0;
    UINT htmlFormat = 0;
    winapi::UniqueHandle start;    // auto-reset: a job is waiting
    winapi::UniqueHandle finished; // manual-reset: no job runs
    std::atomic<bool> quit{false}; // the owner has gone: end at the next look

    enum class Job { Read, Clear } job = Job::Read;
    bool withMarks = false;
    DWORD clearSequence = 0; // a clear empties only the content that had this number

    Copy copy;
    // The whole markup of the copy's "HTML Format", read with its marks; kept apart from
    // `copy`, which is handed out by value, until the copy that is shown takes it.
    std::optional<std::string> markup;
    bool cleared = false;
    bool refused = false; // another program had the clipboard open
};

TClipboardWorker::TClipboardWorker(HWND notify, UINT done, UINT htmlFormat) {
    auto shared = std::make_unique<Shared>();
    shared->notify = notify;
    shared->done = done;
    shared->htmlFormat = htmlFormat;
    shared->start.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    shared->finished.reset(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    if (!shared->start || !shared->finished)
        return;
    winapi::UniqueHandle thread(
        CreateThread(nullptr, 0, &TClipboardWorker::ThreadMain, shared.get(), 0, nullptr));
    if (thread)
        FShared = shared.release(); // the thread's from here on; its handle is not needed
}

TClipboardWorker::~TClipboardWorker() {
    if (!FShared)
        return;
    // A worker held by another program ends when that call returns; nothing waits for it.
    FShared->quit = true;
    SetEvent(FShared->start.get());
}

DWORD WINAPI TClipboardWorker::ThreadMain(LPVOID p) {
    std::unique_ptr<Shared> s(static_cast<Shared*>(p));
    for (;;) {
        WaitForSingleObject(s->start.get(), INFINITE);
        if (s->quit)
            return 0;
        RunJob(*s);
        if (s->quit)
            return 0;
        SetEvent(s->finished.get());
        PostMessageW(s->notify, s->done, 0, 0);
    }
}

namespace {

TClipboardWorker::Copy ReadCopy(bool withMarks, UINT htmlFormat,
                                std::optional<std::string>& markup) {
    TClipboardWorker::Copy c;
    markup.reset();
    c.withMarks = withMarks;
    c.sequence = GetClipboardSequenceNumber();
    try {
        vcl::TClipboard clipboard; // the worker's own: the program's is the window thread's
        if (!clipboard.HasFormat(CF_UNICODETEXT)) {
            c.read = {capture::ClipboardRead::NoText, {}};
            return c;
        }
        if (!clipboard.OwnerAnswers(kReadOwnerTimeout)) {
            c.read = {capture::ClipboardRead::Unreadable, {}};
            return c;
        }
        // The text and its marks from one opening, so that both are of the same content.
        clipboard.Open();
        winapi::ScopeExit close([&clipboard] { clipboard.Close(); });
        c.sequence = GetClipboardSequenceNumber();
        std::optional<std::u16string> text = clipboard.TryAsText();
        if (!text) {
            c.read = {capture::ClipboardRead::Unreadable, {}};
            return c;
        }
        c.read = {capture::ClipboardRead::Text, std::move(*text)};
        if (withMarks && htmlFormat && clipboard.HasFormat(htmlFormat)) {
            // The marks and the whole markup from one reading of the block.
            auto read = clipboard.ReadBytes(htmlFormat, [](std::string_view block) {
                return std::pair{MarksOfHtmlFormat(block), MarkupOfHtmlFormat(block)};
            });
            if (read) {
                c.marks = std::move(read->first);
                markup = std::move(read->second);
            }
        }
    } catch (const std::exception&) { // the clipboard refused, or a text too large for our memory
        c.read = {capture::ClipboardRead::Unreadable, {}};
    }
    return c;
}

} // namespace

void TClipboardWorker::RunJob(Shared& s) {
    s.refused = false;
    if (s.job == Shared::Job::Read) {
        s.copy = ReadCopy(s.withMarks, s.htmlFormat, s.markup);
        return;
    }
    s.cleared = false;
    vcl::TClipboard clipboard;
    if (!clipboard.OwnerAnswers(kClearOwnerTimeout))
        return; // its copy stays: the capture tells the browser's copy from it by its owner
    try {
        clipboard.Open();
        winapi::ScopeExit close([&clipboard] { clipboard.Close(); });
        // A clear that comes late leaves what was copied after it was asked for.
        if (GetClipboardSequenceNumber() != s.clearSequence)
            return;
        EmptyClipboard();
        s.cleared = true;
    } catch (const vcl::Exception&) {
        s.refused = true;
    }
}

namespace {
// Whether the clipboard's content is owned by a window of the calling thread (the user
// copied from our text box). Every call that reaches the owner from another thread or program
// then waits until this thread takes in messages (Wine's OpenClipboard and EmptyClipboard, a
// read the owner renders), and this thread would be waiting for the worker: the job is done
// here instead, where the owner's messages are plain calls and nothing can hang.
bool OwnedByThisThread() {
    HWND owner = GetClipboardOwner();
    return owner && GetWindowThreadProcessId(owner, nullptr) == GetCurrentThreadId();
}
} // namespace

bool TClipboardWorker::Busy() const {
    return FShared && WaitForSingleObject(FShared->finished.get(), 0) == WAIT_TIMEOUT;
}

bool TClipboardWorker::Start(DWORD waitMs) {
    if (OwnedByThisThread()) {
        RunJob(*FShared); // the worker is idle: what it shares is this thread's now
        return true;
    }
    ResetEvent(FShared->finished.get());
    SetEvent(FShared->start.get());
    return WaitForSingleObject(FShared->finished.get(), waitMs) == WAIT_OBJECT_0;
}

std::optional<TClipboardWorker::Copy> TClipboardWorker::Read(bool withMarks, DWORD waitMs) {
    if (!FShared)
        return Copy{0, {capture::ClipboardRead::Unreadable, {}}, false, {}};
    if (Busy()) {
        FAwaited = true;
        return std::nullopt;
    }
    // The same content gives the same answer: the read that ended late, and the marks asked
    // for right after the text, come from the read before.
    const Copy& last = FShared->copy;
    if (last.sequence == GetClipboardSequenceNumber() && last.sequence != 0 &&
        (last.withMarks || !withMarks) && last.read.kind != capture::ClipboardRead::Unreadable) {
        FAwaited = false;
        return last;
    }
    FShared->job = Shared::Job::Read;
    FShared->withMarks = withMarks;
    if (!Start(waitMs)) {
        FAwaited = true;
        return std::nullopt;
    }
    FAwaited = false;
    return FShared->copy;
}

std::optional<std::string> TClipboardWorker::TakeMarkup() {
    if (!FShared || Busy() || FShared->copy.sequence == 0 ||
        FShared->copy.sequence != GetClipboardSequenceNumber())
        return std::nullopt;
    return std::exchange(FShared->markup, std::nullopt);
}

bool TClipboardWorker::TakeAwaited() {
    if (!FAwaited || Busy())
        return false;
    FAwaited = false;
    return true;
}

bool TClipboardWorker::Clear(DWORD waitMs) {
    if (!FShared || Busy())
        return false;
    FShared->job = Shared::Job::Clear;
    FShared->clearSequence = GetClipboardSequenceNumber();
    if (!Start(waitMs))
        return false;
    if (FShared->refused)
        throw vcl::EClipboardException(kOpenedByAnother);
    return FShared->cleared;
}
