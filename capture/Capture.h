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
    // The steps of a capture. Each has one handler, which takes every event that comes while
    // the capture is there, and may have an entry action (Enter), which runs on arrival.
    enum class Step {
        Idle,
        OpenSource,   // waiting for the browser to be in front, to play Ctrl+U
        LeaveField,   // moving the focus off the page's fields (Ctrl+L, Ctrl+C; Firefox F6)
        WaitSource,   // Ctrl+U played; waiting for the source tab's title
        Copying,      // Ctrl+A, Ctrl+C until a copy is whole or the capture gives up
        CloseSource,  // waiting for the browser to be in front, to play Ctrl+F4
        Settle,       // Ctrl+F4 played; the short pause before the text is shown
        ConfirmClose, // the text is shown; waiting for the title to leave the source tab's
        // A press ended the capture, whose own source tab has been closed: it is reported as
        // cancelled and the next capture begins (on arrival; it never waits here).
        Restart,
    };
    static constexpr int kSteps = static_cast<int>(Step::Restart) + 1;
    // What a step is handed: the user's press, a clipboard change, a look at the world (the
    // wake-up that the step asked for, or its arrival), the window's closing.
    enum class Event { Press, ClipboardChange, Wake, Cancel };
    enum class Ready { Yes, Waiting, Failed };

    // Events run one at a time: one that arrives while another is being handled (the system
    // can deliver a clipboard notification inside a key event) waits until that one ends.
    class Handling;
    void Dispatch(Event event);
    void Drain();
    // Hands the event to the current step's handler.
    void Handle(Event event);
    // A step that is done moves on at once; each stops where it has to wait.
    void Advance();
    // Every change of step goes through here, and runs the step's entry action.
    void Enter(Step step);

    // --- the steps' handlers ---
    void OnIdle(Event event);
    void OnOpenSource(Event event);
    void OnLeaveField(Event event);
    void OnWaitSource(Event event);
    void OnCopying(Event event);
    void OnCloseSource(Event event);
    void OnSettle(Event event);
    void OnConfirmClose(Event event);
    void OnRestart(Event event);

    // A new capture: the press's own changes, then the browser looked for.
    void Begin();
    // Plays Ctrl+U once the browser is in front and the focus has left the page's fields.
    void OpenSource();
    void LeaveField();
    void WaitSource();
    void Copy();
    void CloseSource();
    void Settle();
    void ConfirmClose();

    // A press during the capture: it ends as cancelled, its own source tab closed first (once
    // it shows, when it has not yet), and then the next one begins (Restart).
    void Supersede();
    bool Superseded() const { return run_.outcome == Outcome::Cancelled; }
    // A clipboard change while no capture runs: every copy with text shows, as it always has.
    void CopyWhileIdle();
    // A clipboard change in a step that takes no copy: the browser's changes are counted (a
    // copy asked for late may be one), another program's copy shows at once.
    void CopyBesideTheCapture();
    // The window is closing: the capture's own source tab is closed when it is in front.
    void CloseOnTheWayOut();

    // Whether the browser's helper processes have been quiet enough since Ctrl+L for the
    // address bar's Ctrl+C (Firefox, whose content process gets the page's keys first and
    // holds them while it works); asks for a wake-up when not.
    bool PageProcessQuiet();
    // The clipboard's copy is the address bar's: one address alone, without a document's marks.
    bool IsAddressBarCopy(const ClipboardRead& read);
    // Whether a copy made in the address bar came: the page's address alone, with no marks
    // of a document (a copy in the page names its document).
    void TakeProbeCopy();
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
    // How the capture ends, unless a press ended it already.
    void Decide(Outcome outcome, std::u16string message);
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

    Port& port_;
    Rules rules_;
    Step step_ = Step::Idle; // Idle between captures: the step outlives each capture

    // The events: how deep the handling is, and those that came meanwhile.
    int depth_ = 0;
    struct Waiting {
        bool press = false;
        bool change = false;
        bool wake = false;
    } waiting_;
    Millis now_ = 0;             // the clock as the current event read it
    std::optional<Millis> next_; // the earliest wake-up the current event asked for
    // The latest press while a capture ran: it holds the keys of the capture that it begins
    // too, so it outlives the capture it ended.
    std::optional<Millis> repressAt_;
    std::u16string progress_; // the status in the caption, empty when none (the window's)
    // How many copies the last capture asked for that had not come when it ended, and until
    // when they may still come (as long as the capture waits for an answer to a press): the
    // browser's clipboard changes meanwhile may be those. They come after the capture's end.
    struct AfterEnd {
        int copies = 0;
        int probes = 0; // of the address bar's copies that the focus keys asked for
        Millis until = 0;
    } afterEnd_;

    // Everything one capture knows, made afresh at each press.
    struct Run {
        explicit Run(const Rules& rules) : pacing(rules) {}
        Millis pressAt = 0;
        std::u16string pressTitle; // the page tab's title at the press
        bool titlesViewSource = false;
        // The source tab's title when it was first seen.
        std::optional<std::u16string> sourceTitle;
        // How the capture ends: Cancelled once a press ended it (the window's closing ends it
        // at once, with no outcome); with the message to tell.
        Outcome outcome = Outcome::Complete;
        std::u16string message;
        bool resultShown = false;

        // Bringing the browser forward for the next key: when it was last asked to come
        // forward (nothing: not since the last key), when waiting for it ends, and when to
        // ask again; since the first shortcut that could not be sent, when waiting for the
        // browser ends.
        struct Forward {
            std::optional<Millis> at;
            Millis until = 0;
            Millis again = 0;
            std::optional<Millis> missedUntil;
        } forward;

        // Before Ctrl+U: how the focus leaves the page's fields, when Ctrl+L went out,
        // when the next Ctrl+C to the address bar goes and the gap after it, whether the
        // address came (the focus is in the address bar), and when the focus was where Ctrl+U
        // may go (the address came, or F6 went).
        struct Fields {
            LeaveFields leave = LeaveFields::Stay;
            std::optional<Millis> barKeyAt;
            Millis probeAt = 0;
            Millis probeGap = 0;
            bool inAddressBar = false;
            int probesAsked = 0; // the address bar's copies asked for, and those that came
            int probesCame = 0;
            std::optional<Millis> leftAt;
            // Since when the page's process is watched for quiet (from Ctrl+L on), and the
            // samples of its work since then (time, CPU).
            std::optional<Millis> quietSince;
            std::vector<std::pair<Millis, Millis>> quietSamples;
        } fields;

        // From Ctrl+U on: the pacing, and the copies.
        Millis viewSourceAt = 0; // when Ctrl+U went out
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

        // Closing the source tab: when Ctrl+F4 went out, the title it went to, how often it
        // went, when the title was first seen to have left the source tab's after it, and the
        // fresh helper processes at Ctrl+F4 (nothing when they prove nothing).
        struct Close {
            Millis at = 0;
            std::u16string title;
            int tries = 0;
            std::optional<Millis> leftAt;
            std::optional<int> fresh;
        } close;
    };
    Run run_;
};

} // namespace capture
