// The capture core: the rules of one capture as a state machine, driven by three events (a
// press, a clipboard change, a wake-up) and acting only through its Port. It knows no
// platform, never sleeps and never reads a clock of its own.
//
// A capture: bring the browser forward and, once it is in front, play Ctrl+U; wait for the
// source tab's title; play Ctrl+A, Ctrl+C (again, with growing gaps, while no copy comes or the
// copy is not yet the whole source); take the browser's copies, keeping the longest; when a
// copy reaches the document's end, or no copy has grown for long enough, close the source tab
// with Ctrl+F4 while it is still in front and show the text, telling the user when it may be
// incomplete. Keys go out only while the browser's window is in front.
#pragma once

#include "Port.h"
#include "Rules.h"

#include <cstddef>
#include <string>

namespace capture {

class Capture {
public:
    explicit Capture(Port& port, Rules rules = {});
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // The user pressed the button. During a capture this ends the running one cleanly (its
    // source tab closed while it is still in front) and then starts a new one.
    void Press();
    // The clipboard changed (any program's change, our own clear included).
    void ClipboardChanged();
    // The time asked for with Port::WakeAt has come (an early or extra call does no harm).
    void Wake();
    // The window is closing: the running capture ends at once and nothing more is sent or
    // asked of the port.
    void Cancel();

    bool Running() const { return step_ != Step::Idle; }

private:
    enum class Step {
        Idle,
        OpenSource,  // waiting for the browser to be in front, to play Ctrl+U
        WaitSource,  // Ctrl+U played; waiting for the source tab's title
        Copying,     // Ctrl+A, Ctrl+C until a copy is whole or the capture gives up
        CloseSource, // waiting for the browser to be in front, to play Ctrl+F4
        Settle,      // Ctrl+F4 played; the short pause before the text is shown
        Restart,     // a new press waits for the closed source tab's title to go
    };
    enum class Ready { Yes, Waiting, Failed };

    // Events run one at a time: one that arrives while another is being handled (the system
    // can deliver a clipboard notification inside a key event) waits until that one ends.
    class Handling;
    void Drain();

    void Begin();
    void Advance();
    void OnOpenSource();
    void OnWaitSource();
    void OnCopying();
    void OnCloseSource();
    void OnSettle();
    void OnRestart();
    void TakeCopy(std::u16string text);
    void PlayCopy();
    Ready BrowserReady();
    void ForgetForeground();
    bool SourceTabInFront(const std::u16string& title) const;
    // Ends copying: closes the source tab, then shows the longest copy.
    void Conclude(Outcome outcome, std::u16string message);
    // Ends the capture without closing anything, with what it has.
    void End(Outcome outcome, std::u16string message);
    void Finish();
    void EndTopmost();
    void ShowOtherCopy(std::u16string text);
    void Progress();
    void Schedule(Millis at);
    Millis StallLimit() const;
    Millis GiveUpAt() const;

    Port& port_;
    Rules rules_;
    Step step_ = Step::Idle;
    int depth_ = 0;
    bool pendingPress_ = false;
    bool pendingChange_ = false;
    bool pendingWake_ = false;
    Millis now_ = 0;
    Millis next_ = -1; // the earliest wake-up the current event asked for, or -1

    Millis pressAt_ = 0;
    bool restartPending_ = false;

    // Bringing the browser forward for the next key.
    Millis forwardAt_ = -1;    // when it was last asked to come forward
    Millis forwardUntil_ = -1; // when waiting for it ends
    Millis forwardAgain_ = -1; // when to ask again

    std::u16string pressTitle_;  // the page tab's title at the press
    std::u16string sourceTitle_; // the source tab's title when it was first seen
    bool titlesViewSource_ = false;
    Millis viewSourceAt_ = 0;
    Millis sourceSeenAt_ = 0;

    Millis lastPressAt_ = -1; // the latest Ctrl+A, Ctrl+C
    Millis lastCopyAt_ = -1;  // when the browser's latest copy landed
    Millis lastLanded_ = 0;   // how long that copy took
    Millis nextPressAt_ = 0;  // when the next one is due
    Millis silenceGap_ = 0;   // the wait after a press that brings no copy
    Millis copyGap_ = 0;      // the wait after a copy that was not whole
    bool awaitingCopy_ = false;
    bool hasCopy_ = false;
    bool unreadable_ = false; // a copy of the browser's could not be read
    std::u16string best_;     // the longest source copy so far
    bool bestAtLoadStep_ = false;
    std::size_t lastLength_ = 0;
    Millis grewAt_ = 0; // when a copy last grew (at first: when the source tab opened)

    Millis settleUntil_ = 0;
    Millis restartUntil_ = 0;
    Outcome outcome_ = Outcome::Complete;
    std::u16string message_;
    std::u16string progress_; // the status shown, empty when none
};

} // namespace capture
