#include "Capture.h"

#include "Messages.h"
#include "SourceText.h"

#include <algorithm>
#include <utility>

namespace capture {

namespace {

constexpr std::u16string_view kViewSourcePrefix = u"view-source:";
constexpr std::size_t kMiB = 1u << 20;
// Chromium hands out a loading source tab in 1 MiB steps, cut a few bytes short when a
// character or a tag straddles the step.
constexpr std::size_t kStepSlack = 64;
// While the browser does not come forward, it is asked again this often.
constexpr Millis kForwardAgain = 250;

std::size_t Utf8Length(std::u16string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c < 0x80)
            n += 1;
        else if (c < 0x800)
            n += 2;
        else if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                 text[i + 1] < 0xE000) {
            n += 4;
            ++i;
        } else
            n += 3;
    }
    return n;
}

// A copy whose UTF-8 size sits at or just below a whole number of MiB is most likely one of
// Chromium's load steps, however long it stays that size.
bool LooksLikeLoadStep(std::u16string_view text) {
    std::size_t bytes = Utf8Length(text);
    if (bytes + kStepSlack < kMiB)
        return false;
    std::size_t over = bytes % kMiB;
    return over == 0 || over + kStepSlack >= kMiB;
}

} // namespace

class Capture::Handling {
public:
    explicit Handling(Capture& c) : c_(c) {
        ++c_.depth_;
        c_.now_ = c_.port_.Now();
        c_.next_ = -1;
    }
    ~Handling() { --c_.depth_; }
    Handling(const Handling&) = delete;
    Handling& operator=(const Handling&) = delete;

    // The event is handled: show progress and ask for the next wake-up.
    void Done() {
        if (!c_.Running())
            return;
        c_.Progress();
        // Every waiting step asks for its wake-up; should one not, look again soon rather
        // than never.
        if (c_.next_ < 0)
            c_.next_ = c_.now_ + c_.rules_.titlePoll;
        c_.port_.WakeAt(c_.next_);
    }

private:
    Capture& c_;
};

Capture::Capture(Port& port, Rules rules) : port_(port), rules_(rules) {}

// --- events --------------------------------------------------------------------------------

void Capture::Press() {
    if (depth_) {
        pendingPress_ = true;
        return;
    }
    {
        Handling h(*this);
        switch (step_) {
        case Step::Idle:
        case Step::OpenSource: // no key has gone out yet: start afresh
            Begin();
            break;
        case Step::Restart: // already on its way to a new capture
            break;
        case Step::Copying:
            restartPending_ = true;
            Conclude(Outcome::Cancelled, u"");
            break;
        case Step::WaitSource: // the source tab, once it shows, is closed first
        case Step::CloseSource:
        case Step::Settle:
            restartPending_ = true;
            break;
        }
        Advance();
        h.Done();
    }
    Drain();
}

void Capture::ClipboardChanged() {
    if (depth_) {
        pendingChange_ = true;
        return;
    }
    {
        Handling h(*this);
        if (!Running()) {
            // Every copy with text shows, as it always has; it closes no tab.
            ClipboardRead read = port_.ReadClipboard();
            if (read.kind == ClipboardRead::Text)
                ShowOtherCopy(std::move(read.text));
            else if (read.kind == ClipboardRead::Unreadable)
                port_.TellUser(kUnreadable);
        } else if (port_.CopyIsBrowsers()) {
            // Only the copies that our Ctrl+C asked for count; the browser's other clipboard
            // changes (before the source tab is there, after the end) are not the capture's.
            if (step_ == Step::Copying) {
                ClipboardRead read = port_.ReadClipboard();
                now_ = port_.Now(); // a read can wait on the copy's owner
                if (read.kind == ClipboardRead::Text)
                    TakeCopy(std::move(read.text));
                else if (read.kind == ClipboardRead::Unreadable)
                    unreadable_ = true;
            }
        } else {
            // Another program's copy during a capture shows at once; the capture goes on and
            // its result replaces it.
            ClipboardRead read = port_.ReadClipboard();
            if (read.kind == ClipboardRead::Text)
                port_.ShowText(std::move(read.text));
        }
        Advance();
        h.Done();
    }
    Drain();
}

void Capture::Wake() {
    if (depth_) {
        pendingWake_ = true;
        return;
    }
    {
        Handling h(*this);
        Advance();
        h.Done();
    }
    Drain();
}

void Capture::Cancel() {
    step_ = Step::Idle;
    restartPending_ = false;
    pendingPress_ = pendingChange_ = pendingWake_ = false;
}

void Capture::Drain() {
    while (!depth_)
        if (std::exchange(pendingChange_, false))
            ClipboardChanged();
        else if (std::exchange(pendingPress_, false))
            Press();
        else if (std::exchange(pendingWake_, false))
            Wake();
        else
            break;
}

// --- the steps -----------------------------------------------------------------------------

void Capture::Begin() {
    step_ = Step::Idle;
    // The press's own changes come first, so that a clipboard held by another program ends
    // the press before anything else happens.
    port_.ClearClipboard();
    port_.ShowText(u"");
    port_.SetTopmost(true);
    // Clearing can wait on another program (the copy's owner is told it lost the clipboard):
    // the capture's clock starts after it.
    now_ = port_.Now();

    pressAt_ = now_;
    ForgetForeground();
    pressTitle_.clear();
    sourceTitle_.clear();
    lastPressAt_ = -1;
    lastCopyAt_ = -1;
    lastLanded_ = 0;
    nextPressAt_ = 0;
    silenceGap_ = rules_.silenceGap;
    copyGap_ = 0;
    awaitingCopy_ = false;
    hasCopy_ = false;
    unreadable_ = false;
    best_.clear();
    bestAtLoadStep_ = false;
    lastLength_ = 0;
    outcome_ = Outcome::Complete;
    message_.clear();

    if (!port_.FindBrowser()) {
        End(Outcome::NothingCopied, kNoBrowser);
        return;
    }
    titlesViewSource_ = port_.TitlesViewSource();
    pressTitle_ = port_.BrowserTitle().value_or(u"");
    step_ = Step::OpenSource;
}

void Capture::Advance() {
    // A step that is done moves on at once; each stops where it has to wait.
    for (int i = 0; i < 8 && Running(); ++i) {
        Step before = step_;
        switch (step_) {
        case Step::Idle:
            break;
        case Step::OpenSource:
            OnOpenSource();
            break;
        case Step::WaitSource:
            OnWaitSource();
            break;
        case Step::Copying:
            OnCopying();
            break;
        case Step::CloseSource:
            OnCloseSource();
            break;
        case Step::Settle:
            OnSettle();
            break;
        case Step::Restart:
            OnRestart();
            break;
        }
        if (step_ == before)
            break;
    }
}

void Capture::OnOpenSource() {
    switch (BrowserReady()) {
    case Ready::Waiting:
        return;
    case Ready::Failed:
        End(Outcome::NothingCopied, kNotInFront);
        return;
    case Ready::Yes:
        break;
    }
    port_.Play(Shortcut::ViewSource);
    ForgetForeground();
    now_ = port_.Now(); // playing keys pauses
    viewSourceAt_ = now_;
    step_ = Step::WaitSource;
}

void Capture::OnWaitSource() {
    std::optional<std::u16string> title = port_.BrowserTitle();
    if (!title) {
        End(Outcome::NothingCopied, kBrowserClosed);
        return;
    }
    if (SourceTabInFront(*title)) {
        sourceTitle_ = std::move(*title);
        sourceSeenAt_ = now_;
        grewAt_ = now_;
        if (restartPending_) {
            Conclude(Outcome::Cancelled, u"");
            return;
        }
        nextPressAt_ = std::max(now_, viewSourceAt_ + rules_.firstCopyAfter);
        step_ = Step::Copying;
        return;
    }
    if (now_ >= viewSourceAt_ + rules_.sourceTabLimit) {
        End(Outcome::NothingCopied, kNoSourceTab);
        return;
    }
    Schedule(now_ + rules_.titlePoll);
}

void Capture::OnCopying() {
    std::optional<std::u16string> title = port_.BrowserTitle();
    if (!title) {
        if (hasCopy_)
            End(Outcome::MaybeIncomplete, MaybeIncompleteMessage(best_.size()));
        else
            End(Outcome::NothingCopied, kBrowserClosed);
        return;
    }
    if (!hasCopy_ && now_ >= sourceSeenAt_ + rules_.nothingLimit) {
        End(Outcome::NothingCopied, unreadable_ ? kUnreadable : kNothingCopied);
        return;
    }
    if (hasCopy_ && now_ >= GiveUpAt()) {
        Conclude(Outcome::MaybeIncomplete, MaybeIncompleteMessage(best_.size()));
        return;
    }
    if (now_ >= nextPressAt_) {
        if (!SourceTabInFront(*title)) {
            // The user is on another tab: the keys wait for the source tab to be in front.
            Schedule(now_ + rules_.titlePoll);
        } else {
            switch (BrowserReady()) {
            case Ready::Waiting:
                break;
            case Ready::Failed:
                if (hasCopy_)
                    End(Outcome::MaybeIncomplete, MaybeIncompleteMessage(best_.size()));
                else
                    End(Outcome::NothingCopied, kNotInFront);
                return;
            case Ready::Yes:
                PlayCopy();
                break;
            }
        }
    }
    Schedule(std::max(nextPressAt_, now_ + 1));
    Schedule(hasCopy_ ? GiveUpAt() : sourceSeenAt_ + rules_.nothingLimit);
}

void Capture::PlayCopy() {
    port_.Play(Shortcut::SelectAll);
    port_.Play(Shortcut::Copy);
    ForgetForeground();
    // A press that brought nothing is repeated after a gap that doubles each time.
    if (awaitingCopy_)
        silenceGap_ = std::min(silenceGap_ * 2, rules_.silenceGapCap);
    awaitingCopy_ = true;
    lastPressAt_ = now_;
    nextPressAt_ = now_ + std::max(silenceGap_, copyGap_);
}

void Capture::TakeCopy(std::u16string text) {
    // How long a copy takes the browser: from the press it answers, or, when the browser
    // answers queued presses one after another, from the answer before it.
    Millis landed = lastPressAt_ >= 0 ? now_ - std::max(lastPressAt_, lastCopyAt_) : 0;
    // A copy after another one since the latest press answers a press made earlier.
    const bool answersQueuedPress = lastPressAt_ >= 0 && lastCopyAt_ > lastPressAt_;
    lastCopyAt_ = now_;
    lastLanded_ = landed;
    awaitingCopy_ = false;
    silenceGap_ = rules_.silenceGap;

    std::optional<std::u16string> title = port_.BrowserTitle();
    if (!title || !SourceTabInFront(*title) || !LooksLikeSource(text)) {
        // Not the source tab's copy (the page's rendered text, or a stray change): copy again
        // soon.
        nextPressAt_ = now_ + rules_.copyGapMin;
        return;
    }

    std::size_t length = text.size();
    bool notShorter = !hasCopy_ || length >= lastLength_;
    if (!hasCopy_ || length > best_.size())
        grewAt_ = now_;
    if (!hasCopy_ || length >= best_.size()) {
        best_ = std::move(text);
        bestAtLoadStep_ = LooksLikeLoadStep(best_);
    }
    hasCopy_ = true;
    lastLength_ = length;

    if (notShorter && length == best_.size() && EndsDocument(best_)) {
        Conclude(Outcome::Complete, u"");
        return;
    }
    // Copying too often slows a loading source tab down, in Chromium and Firefox alike: the
    // presses are spread out in proportion to the time the source has taken so far (so their
    // number grows with the logarithm of the load time, and the last comes soon after the
    // load ends), within the bounds; and never closer than twice the time the copy took to
    // land, whatever the bounds, since a browser that takes seconds for each copy (Firefox at
    // a few megabytes) would otherwise be kept copying back to back, its load all but held.
    // A busy Chromium tab answers queued presses one after another, seconds late: for those
    // answers the spread runs from the latest press, not from the answer (a gap from the last
    // of them left the capture idle for seconds once the queue had run out).
    // A stub (the first few bytes, as Firefox hands out at first) is copied again soon.
    Millis elapsed = now_ - viewSourceAt_;
    if (length < rules_.stubLength) {
        copyGap_ = rules_.copyGapMin;
        nextPressAt_ = now_ + copyGap_;
        return;
    }
    Millis spread =
        std::clamp(elapsed * rules_.copyGapPercent / 100, rules_.copyGapMin, rules_.copyGapCap);
    Millis afterCopy = std::max(rules_.copyGapMin, 2 * landed);
    // Also the least wait after each further press (see PlayCopy): a copy that takes seconds
    // is not asked for again before it can have landed.
    copyGap_ = std::max(spread, afterCopy);
    Millis spreadFrom = answersQueuedPress ? lastPressAt_ : now_;
    nextPressAt_ = std::max(spreadFrom + spread, now_ + afterCopy);
}

void Capture::OnCloseSource() {
    std::optional<std::u16string> title = port_.BrowserTitle();
    // Never a tab that we did not open: once the source tab is no longer in front, the keys
    // would close another.
    if (!title || !SourceTabInFront(*title)) {
        Finish();
        return;
    }
    switch (BrowserReady()) {
    case Ready::Waiting:
        return;
    case Ready::Failed:
        Finish();
        return;
    case Ready::Yes:
        break;
    }
    port_.Play(Shortcut::CloseTab);
    ForgetForeground();
    settleUntil_ = now_ + rules_.closeTabPause;
    step_ = Step::Settle;
}

void Capture::OnSettle() {
    if (now_ < settleUntil_) {
        Schedule(settleUntil_);
        return;
    }
    if (restartPending_) {
        restartUntil_ = now_ + rules_.restartLimit;
        step_ = Step::Restart;
        return;
    }
    Finish();
}

void Capture::OnRestart() {
    std::optional<std::u16string> title = port_.BrowserTitle();
    if (title && *title == sourceTitle_ && now_ < restartUntil_) {
        Schedule(now_ + rules_.titlePoll);
        return;
    }
    restartPending_ = false;
    step_ = Step::Idle;
    port_.Finished(Outcome::Cancelled);
    Begin();
}

// --- the end -------------------------------------------------------------------------------

void Capture::Conclude(Outcome outcome, std::u16string message) {
    outcome_ = outcome;
    message_ = std::move(message);
    ForgetForeground();
    step_ = Step::CloseSource;
}

void Capture::End(Outcome outcome, std::u16string message) {
    outcome_ = outcome;
    message_ = std::move(message);
    Finish();
}

void Capture::Finish() {
    step_ = Step::Idle;
    if (std::exchange(restartPending_, false)) {
        port_.Finished(Outcome::Cancelled);
        Begin();
        return;
    }
    try {
        if (outcome_ == Outcome::Complete || outcome_ == Outcome::MaybeIncomplete)
            port_.ShowText(std::move(best_));
    } catch (...) {
        // The text box refused the text: the platform tells the user, and the window still
        // leaves its topmost state.
        EndTopmost();
        throw;
    }
    best_.clear();
    port_.BringOwnWindowForward();
    EndTopmost();
    Outcome outcome = outcome_;
    std::u16string message = std::move(message_);
    message_.clear();
    if (!message.empty())
        port_.TellUser(message);
    port_.Finished(outcome);
}

void Capture::EndTopmost() {
    port_.SetTopmost(false);
    if (!progress_.empty()) {
        progress_.clear();
        port_.ShowProgress(u"");
    }
}

void Capture::ShowOtherCopy(std::u16string text) {
    port_.ShowText(std::move(text));
    port_.BringOwnWindowForward();
    port_.SetTopmost(false);
}

// --- helpers -------------------------------------------------------------------------------

Capture::Ready Capture::BrowserReady() {
    if (port_.BrowserInFront()) {
        // A switch that we asked for can lag the system's answer: give it a moment before
        // the keys go out.
        if (forwardAt_ < 0 || now_ >= forwardAt_ + rules_.foregroundSettle)
            return Ready::Yes;
        Schedule(forwardAt_ + rules_.foregroundSettle);
        return Ready::Waiting;
    }
    if (forwardAt_ < 0)
        forwardUntil_ = now_ + rules_.foregroundLimit;
    else if (now_ >= forwardUntil_)
        return Ready::Failed;
    if (forwardAt_ < 0 || now_ >= forwardAgain_) {
        port_.BringBrowserForward();
        forwardAt_ = now_;
        forwardAgain_ = now_ + kForwardAgain;
    }
    Schedule(now_ + rules_.foregroundPoll);
    return Ready::Waiting;
}

void Capture::ForgetForeground() {
    forwardAt_ = forwardUntil_ = forwardAgain_ = -1;
}

bool Capture::SourceTabInFront(const std::u16string& title) const {
    if (title == pressTitle_)
        return false;
    return !titlesViewSource_ ||
           std::u16string_view(title).substr(0, kViewSourcePrefix.size()) == kViewSourcePrefix;
}

Millis Capture::GiveUpAt() const {
    // A press still waiting for its answer gets time to bring it: a busy browser answers late,
    // and giving up just after a press would throw away what it is about to copy. The wait is
    // bounded all the same by the longest stall.
    Millis stalled = grewAt_ + StallLimit();
    Millis answer = lastPressAt_ + std::clamp(4 * lastLanded_, rules_.answerMin, rules_.answerMax);
    if (awaitingCopy_ && answer > stalled)
        return std::min(answer, grewAt_ + rules_.stallMax);
    return stalled;
}

Millis Capture::StallLimit() const {
    // As long as the capture took to get this far, within bounds; a copy that stopped at one
    // of Chromium's load steps gets the longest wait, because large pages stay at a step for
    // tens of seconds before the rest comes.
    if (bestAtLoadStep_)
        return rules_.stallMax;
    return std::clamp(grewAt_ - pressAt_, rules_.stallMin, rules_.stallMax);
}

void Capture::Progress() {
    if (now_ - pressAt_ < rules_.progressAfter) {
        Schedule(pressAt_ + rules_.progressAfter);
        return;
    }
    std::u16string text = hasCopy_ ? CopiedProgress(best_.size()) : WaitingProgress();
    if (text != progress_) {
        progress_ = std::move(text);
        port_.ShowProgress(progress_);
    }
}

void Capture::Schedule(Millis at) {
    if (next_ < 0 || at < next_)
        next_ = at;
}

} // namespace capture
