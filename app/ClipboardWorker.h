// The clipboard calls that can wait on another program run on a thread of their own: opening
// the clipboard and asking for a format wait (under Wine) for a copy's owner that hangs, a copy
// made with delayed rendering is made by its owner when it is read, and emptying the clipboard
// tells the former owner and waits for its answer. The window's thread waits for such a call
// only as long as it chooses, and goes on without it. While a window of the caller's own
// thread owns the clipboard (a copy from our text box), the job is done on the caller's thread:
// the worker would wait for it.
#pragma once

#include "capture/Port.h"
#include "winapi/winapi.h"

#include <optional>
#include <string>

class TClipboardWorker {
public:
    // What one read found: the clipboard's text and, when asked for, the marks beside it.
    struct Copy {
        DWORD sequence = 0; // the clipboard's sequence number while it was read
        capture::ClipboardRead read;
        bool withMarks = false;
        capture::CopyMarks marks;
    };

    // `done` is posted to `notify` at the end of every job; `htmlFormat` is the registered
    // "HTML Format" (0: none), the flavour the marks are read from.
    TClipboardWorker(HWND notify, UINT done, UINT htmlFormat);
    ~TClipboardWorker();
    TClipboardWorker(const TClipboardWorker&) = delete;
    TClipboardWorker& operator=(const TClipboardWorker&) = delete;

    // Whether the thread could be started; without it every call gives up at once.
    bool Started() const { return FShared != nullptr; }
    // Whether a job is still running.
    bool Busy() const;

    // Reads the clipboard's text (and its marks, `withMarks`), waiting at most `waitMs`.
    // Nothing when the read goes on after the wait, or an earlier job still runs: `done` is
    // posted once it ends, and the read that follows it gives what it found while the
    // clipboard has not changed since.
    std::optional<Copy> Read(bool withMarks, DWORD waitMs);
    // The whole markup of the "HTML Format" that the last read with marks found, while the
    // clipboard still holds that content; it is handed over once. Nothing when there was none,
    // the clipboard has changed since, or a job runs.
    std::optional<std::string> TakeMarkup();
    // Whether a read was turned away or stopped waiting since the last call, and the worker is
    // free now: the caller reads again.
    bool TakeAwaited();
    // Empties the clipboard, waiting at most `waitMs`; false when it could not be done in that
    // time (another job runs, or this one waits on the former owner). A clear that ends late
    // empties nothing that came after the call: it leaves a clipboard whose content changed.
    // Throws vcl::EClipboardException when another program has the clipboard open.
    bool Clear(DWORD waitMs);

private:
    struct Shared;
    static DWORD WINAPI ThreadMain(LPVOID shared);
    static void RunJob(Shared& s);
    bool Start(DWORD waitMs);  // hands the job in `FShared` over and waits for it
    Shared* FShared = nullptr; // the thread's, once it runs: it frees it when it ends
    // A read that ended after its caller stopped waiting, kept for the next read.
    bool FAwaited = false;
};
