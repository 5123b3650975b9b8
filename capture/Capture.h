// The capture core: the rules of one capture as a state machine, driven by three events (a
// press, a clipboard change, a wake-up) and acting only through its Port. It knows no
// platform, never sleeps and never reads a clock of its own.
//
// A capture: bring the browser forward and, once it is in front, play Ctrl+U; wait for the
// source tab's title; play Ctrl+A, Ctrl+C at the pace the browser's work allows (Pacing); take
// the copies that the browser marks as the source tab's; when the copy is the whole source, or
// the source tab has stopped working, close the source tab with Ctrl+F4 while it is provably
// the capture's own and in front, and show the text, telling the user when it may be
// incomplete. Keys go out only while the browser's window is in front.
#pragma once

#include "Pacing.h"
#include "Port.h"
#include "Rules.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace capture {

class Capture {
public:
    // Throws std::invalid_argument when the rules do not fit together (Rules::Misfit).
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
    // The window is closing: the running capture ends at once, closing its own source tab when
    // that is in front, and nothing more is sent or asked of the port.
    void Cancel();

    bool Running() const { return step_ != Step::Idle; }
    const Rules& RulesInUse() const { return rules_; }

private:
    enum class Step {
        Idle,
        OpenSource,   // waiting for the browser to be in front, to play Ctrl+U
        LeaveField,   // moving the focus off the page's fields (Ctrl+L, Ctrl+C; Firefox F6)
        WaitSource,   // Ctrl+U played; waiting for the source tab's title
        Copying,      // Ctrl+A, Ctrl+C until a copy is whole or the capture gives up
        CloseSource,  // waiting for the browser to be in front, to play Ctrl+F4
        Settle,       // Ctrl+F4 played; the short pause before the text is shown
        ConfirmClose, // the text is shown; waiting for the title to leave the source tab's
    };
    enum class Ready { Yes, Waiting, Failed };

    // Events run one at a time: one that arrives while another is being handled (the system
    // can deliver a clipboard notification inside a key event) waits until that one ends.
    class Handling;
    void Drain();

    void Begin();
    void Advance();
    void OnOpenSource();
    void OnLeaveField();
    // Whether the browser's helper processes are quiet enough for the focus keys (Firefox,
    // whose page and source tabs share one content process); asks for a wake-up when not.
    bool PageProcessQuiet();
    // The clipboard's copy is the address bar's: one address alone, without a document's marks.
    bool IsAddressBarCopy(const ClipboardRead& read);
    // Whether a copy made in the address bar came: the page's address alone, with no marks
    // of a document (a copy in the page names its document).
    void TakeProbeCopy();
    void OnWaitSource();
    void OnCopying();
    void OnCloseSource();
    void OnSettle();
    void OnConfirmClose();
    void TakeCopy(std::u16string text);
    void PlayCopy();
    void SampleWork();
    Ready BrowserReady();
    void ForgetForeground();
    // A shortcut was not sent: the browser left the front as it was to go. The capture waits
    // for it to come back, as long as it waits for the browser to come forward.
    void KeysNotSent();
    bool SourceTabInFront(const std::u16string& title) const;
    // The title is the one the capture's source tab showed after Ctrl+U: a source tab of
    // another page that the user brings forward has another.
    bool CapturesSourceTabTitle(const std::u16string& title) const;
    // The source tab in front is provably the capture's own: the one the latest copy came
    // from, its title unchanged since; with no copy, the one that showed after Ctrl+U.
    bool OwnSourceTabInFront(const std::optional<std::u16string>& title) const;
    // Ends copying: closes the capture's own source tab when it is in front, then shows the
    // result.
    void Conclude(Outcome outcome, std::u16string message);
    // Ends the capture without closing anything, with what it has.
    void End(Outcome outcome, std::u16string message);
    void ShowResult();
    // The copy's text as the source view shows it: the characters that the plain text's
    // serializer changed put back from the copy's markup, the view's own repeats at its load
    // steps taken out; any repeat left is named in the outcome.
    std::u16string AsTheViewShowsIt(std::u16string text);
    void Finish();
    void EndTopmost();
    void ShowOtherCopy(std::u16string text);
    void Progress();
    void Schedule(Millis at);

    // Every change of step goes through here.
    void Enter(Step step);

    Port& port_;
    Rules rules_;
    Step step_ = Step::Idle;
    int depth_ = 0;
    bool pendingPress_ = false;
    bool pendingChange_ = false;
    bool pendingWake_ = false;
    Millis now_ = 0;
    std::optional<Millis> next_; // the earliest wake-up the current event asked for
    bool restartPending_ = false;
    std::optional<Millis> repressAt_; // the latest press while a capture ran
    std::u16string progress_;         // the status shown, empty when none
    // How many copies the last capture asked for that had not come when it ended, and until
    // when they may still come (as long as the capture waits for an answer to a press): the
    // browser's clipboard changes meanwhile may be those.
    int strayCopies_ = 0;
    int strayProbes_ = 0; // of the address bar's copies that the focus keys asked for
    Millis straysUntil_ = 0;

    // Everything one capture knows, made afresh at each press.
    struct Run {
        explicit Run(const Rules& rules) : pacing(rules) {}
        Millis pressAt = 0;
        std::u16string pressTitle; // the page tab's title at the press
        bool titlesViewSource = false;
        Millis viewSourceAt = 0; // when Ctrl+U went out
        // The source tab's title when it was first seen.
        std::optional<std::u16string> sourceTitle;

        // Bringing the browser forward for the next key: when it was last asked to come
        // forward (nothing: not since the last key), when waiting for it ends, and when to
        // ask again.
        std::optional<Millis> forwardAt;
        Millis forwardUntil = 0;
        Millis forwardAgain = 0;
        // Since the first shortcut that could not be sent, when waiting for the browser ends.
        std::optional<Millis> missedUntil;

        // Before Ctrl+U: how the focus leaves the page's fields, when Ctrl+L went out,
        // when the next Ctrl+C to the address bar goes and the gap after it, whether the
        // address came (the focus is in the address bar), and when the focus was where Ctrl+U
        // may go (the address came, or F6 went).
        LeaveFields leaveFields = LeaveFields::Stay;
        std::optional<Millis> barKeyAt;
        Millis probeAt = 0;
        Millis probeGap = 0;
        bool inAddressBar = false;
        int probesAsked = 0; // the address bar's copies asked for, and those that came
        int probesCame = 0;
        std::optional<Millis> fieldsLeftAt;
        // Since when the page's process is watched for quiet before the focus keys, and the
        // samples of its work since then (time, CPU).
        std::optional<Millis> quietSince;
        std::vector<std::pair<Millis, Millis>> quietSamples;

        Pacing pacing;
        std::optional<Millis> sampledAt; // when the browser's work was last sampled
        bool hasCopy = false;
        int copiesAsked = 0;     // Ctrl+C sent
        int copiesCame = 0;      // the browser's clipboard changes since the press
        bool unreadable = false; // a copy of the browser's could not be read
        std::u16string best;     // the longest source copy so far
        std::u16string latest;   // the latest source copy, the one the pacing judges
        bool bestIsLatest = false;
        // No clipboard change since the latest copy was taken: its markup can still be read.
        bool clipboardHoldsLatest = false;
        // The title when the latest copy proved the source tab, and whether it changed since.
        std::u16string provenTitle;
        bool titleChanged = false;

        Millis closeAt = 0;        // when Ctrl+F4 went out
        std::u16string closeTitle; // the title it went to
        int closeTries = 0;
        // When the title was first seen to have left the source tab's after Ctrl+F4.
        std::optional<Millis> closeLeftAt;
        // Fresh helper processes at Ctrl+F4; nothing when they prove nothing.
        std::optional<int> closeFresh;
        bool resultShown = false;
        Outcome outcome = Outcome::Complete;
        std::u16string message;
    };
    Run run_;
};

} // namespace capture
