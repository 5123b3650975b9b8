#include "Capture.h"

#include "CopyMarks.h"
#include "Messages.h"
#include "RepeatedReferences.h"
#include "SourceMarkup.h"
#include "SourceText.h"

#include <algorithm>
#include <utility>

namespace capture {

namespace {

constexpr std::u16string_view kViewSourcePrefix = u"view-source:";

// The title begins with an address with its scheme ("http://HOST/PATH — Mozilla Firefox"), as
// Firefox titles a source tab.
bool BeginsWithAddress(std::u16string_view title) {
    std::size_t i = 0;
    auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    if (title.empty() || !letter(title[0]))
        return false;
    while (i < title.size() && (letter(title[i]) || digit(title[i]) || title[i] == u'+' ||
                                title[i] == u'-' || title[i] == u'.'))
        ++i;
    return title.substr(i, 3) == u"://";
}

// One address with its scheme and nothing else, as the address bar's copy is.
bool IsAddressAlone(std::u16string_view text) {
    return BeginsWithAddress(text) &&
           std::none_of(
               text.begin(), text.end(), [](char16_t c) { return c <= u' '; });
}

} // namespace

class Capture::Handling {
public:
    explicit Handling(Capture& c) : c_(c) {
        ++c_.depth_;
        c_.now_ = c_.port_.Now();
        c_.next_.reset();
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
        c_.port_.WakeAt(c_.next_.value_or(c_.now_ + c_.rules_.titlePoll));
    }

private:
    Capture& c_;
};

Capture::Capture(Port& port, Rules rules) : port_(port), rules_(rules), run_(rules_) {}

// --- events --------------------------------------------------------------------------------

void Capture::Press() {
    if (depth_) {
        pendingPress_ = true;
        return;
    }
    {
        Handling h(*this);
        repressAt_ = Running() ? std::optional<Millis>(now_) : std::nullopt;
        if (step_ == Step::Idle || step_ == Step::OpenSource) {
            Begin(); // no key has gone out yet, or none since the focus left the page's fields
        } else if (step_ == Step::LeaveField) {
            // Only the keys that move the focus have gone out, and a new capture would play
            // the same: this one goes on once the presses stop. (A second Ctrl+L could take
            // effect after this one's F6, when the page's process answers it late.)
        } else {
            // The capture's source tab is closed first (once it shows, when it has not yet),
            // and the new capture begins when it has gone.
            restartPending_ = true;
            if (step_ == Step::Copying)
                Conclude(Outcome::Cancelled, u"");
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
        // Whatever the clipboard holds now, it is not the copy taken last (a copy that is
        // taken says so again).
        run_.clipboardHoldsLatest = false;
        if (!Running()) {
            // Every copy with text shows, as it always has; it closes no tab. A copy that the
            // last capture asked for may land after its end: when it cannot be read, that is
            // nothing the user did, and nothing is told.
            ClipboardRead read = port_.ReadClipboard();
            // The address bar's copy that the focus keys asked for can land after the end (a
            // busy browser): it is not shown, the text box keeps the capture.
            if (strayProbes_ > 0 && port_.Now() < straysUntil_ && IsAddressBarCopy(read)) {
                --strayProbes_;
            } else {
                const bool stray =
                    strayCopies_ > 0 && port_.Now() < straysUntil_ && port_.CopyIsBrowsers();
                if (stray && read.kind != ClipboardRead::Pending)
                    --strayCopies_;
                if (read.kind == ClipboardRead::Text)
                    ShowOtherCopy(std::move(read.text));
                else if (read.kind == ClipboardRead::Unreadable && !stray)
                    port_.TellUser(kUnreadable);
            }
        } else if (step_ == Step::LeaveField) {
            // The address bar's copy of one address alone, with no marks of a document: on
            // Wayland no program is named as a copy's owner, and this copy carries no flavour
            // that only the browser offers.
            TakeProbeCopy();
        } else if (port_.CopyIsBrowsers()) {
            // Only the copies that our Ctrl+C asked for count; the browser's other clipboard
            // changes (before the source tab is there, after the end) are not the capture's.
            if (step_ != Step::Copying) {
                ++run_.copiesCame;
            } else {
                ClipboardRead read = port_.ReadClipboard();
                now_ = port_.Now(); // a read can wait on the copy's owner
                if (read.kind != ClipboardRead::Pending)
                    ++run_.copiesCame; // a read that ends late comes back as a change
                if (read.kind == ClipboardRead::Text)
                    TakeCopy(std::move(read.text));
                else if (read.kind != ClipboardRead::NoText)
                    run_.unreadable = true; // until a read gets it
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
    // The window is going: the capture's own source tab, when it is in front, is closed on the
    // way out, without waiting for anything.
    if (depth_ == 0 && (step_ == Step::Copying || step_ == Step::CloseSource)) {
        now_ = port_.Now();
        if (OwnSourceTabInFront(port_.BrowserTitle()) && port_.BrowserInFront())
            port_.Play(Shortcut::CloseTab);
    }
    Enter(Step::Idle);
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
    Enter(Step::Idle);
    // The press's own changes come first, so that a clipboard held by another program ends
    // the press before anything else happens.
    port_.ClearClipboard();
    port_.ShowText(u"");
    port_.SetTopmost(true);
    // Clearing can wait on another program (the copy's owner is told it lost the clipboard):
    // the capture's clock starts after it.
    now_ = port_.Now();

    run_ = Run(rules_);
    run_.pressAt = now_;

    if (!port_.FindBrowser()) {
        End(Outcome::NothingCopied, kNoBrowser);
        return;
    }
    run_.titlesViewSource = port_.TitlesViewSource();
    run_.leaveFields = port_.FieldsBeforeViewSource();
    run_.pressTitle = port_.BrowserTitle().value_or(u"");
    Enter(Step::OpenSource);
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
        case Step::LeaveField:
            OnLeaveField();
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
        case Step::ConfirmClose:
            OnConfirmClose();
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
    // A text field can take Ctrl+U for an edit: the focus leaves the page's fields first, and
    // Ctrl+U waits a moment after it moved.
    if (run_.leaveFields != LeaveFields::Stay) {
        if (!run_.fieldsLeftAt) {
            Enter(Step::LeaveField);
            return;
        }
        const Millis settle = run_.leaveFields == LeaveFields::AddressBar ? rules_.addressBarSettle
                                                                          : rules_.fieldSettle;
        if (now_ < *run_.fieldsLeftAt + settle) {
            Schedule(*run_.fieldsLeftAt + settle);
            return;
        }
    }
    // The browser's work is counted from here: what its processes did before is the page's.
    port_.MarkBrowserWork();
    if (!port_.Play(Shortcut::ViewSource)) {
        KeysNotSent();
        return;
    }
    ForgetForeground();
    now_ = port_.Now(); // playing keys pauses
    run_.viewSourceAt = now_;
    // The Chromium family starts a process for each source tab, and its source tab reads the
    // page again; Firefox does neither.
    run_.pacing.Start(run_.viewSourceAt, run_.titlesViewSource, run_.titlesViewSource);
    run_.sampledAt.reset();
    SampleWork();
    Enter(Step::WaitSource);
}

bool Capture::PageProcessQuiet() {
    if (run_.leaveFields != LeaveFields::PageDocument)
        return true;
    if (!run_.quietSince) {
        port_.MarkBrowserWork();
        run_.quietSince = now_;
        run_.quietSamples = {{now_, 0}};
    }
    const BrowserWork work = port_.SampleBrowserWork();
    if (!work.known || now_ >= *run_.quietSince + rules_.focusQuietLimit)
        return true; // nothing to go by, or no longer: the keys go as they would
    const Millis cpu = work.cpu + work.waited.value_or(0);
    if (now_ > run_.quietSamples.back().first)
        run_.quietSamples.push_back({now_, cpu});
    // The window: from the earliest sample within the last idleBeforePress to now.
    const auto from =
        std::find_if(run_.quietSamples.begin(), run_.quietSamples.end(),
                     [&](const auto& s) { return s.first >= now_ - rules_.idleBeforePress; });
    const Millis window = now_ - from->first;
    if (window >= rules_.workPoll &&
        cpu - from->second <= window * rules_.idlePercent / 100 + rules_.cpuTick)
        return true;
    Schedule(now_ + rules_.workPoll);
    return false;
}

void Capture::OnLeaveField() {
    if (!run_.barKeyAt && !PageProcessQuiet())
        return;
    if (run_.barKeyAt && !run_.inAddressBar) {
        // A page that keeps Ctrl+L keeps the focus where it was: no Ctrl+C then brings the
        // address.
        if (now_ >= *run_.barKeyAt + rules_.fieldProbeLimit) {
            End(Outcome::NothingCopied, kFocusInField);
            return;
        }
        if (now_ < run_.probeAt) {
            Schedule(std::min(run_.probeAt, *run_.barKeyAt + rules_.fieldProbeLimit));
            return;
        }
    }
    if (run_.inAddressBar && run_.leaveFields == LeaveFields::AddressBar) {
        run_.fieldsLeftAt = now_; // Ctrl+U goes from the address bar
        Enter(Step::OpenSource);
        return;
    }
    switch (BrowserReady()) {
    case Ready::Waiting:
        return;
    case Ready::Failed:
        End(Outcome::NothingCopied, kNotInFront);
        return;
    case Ready::Yes:
        break;
    }
    // Ctrl+L first; then Ctrl+C, which edits nothing wherever the focus is, until the address
    // bar's copy comes (one that raced ahead of Ctrl+L reached the page); then F6.
    const Shortcut key = !run_.barKeyAt      ? Shortcut::AddressBar
                         : run_.inAddressBar ? Shortcut::NextPane
                                             : Shortcut::Copy;
    if (!port_.Play(key)) {
        KeysNotSent();
        return;
    }
    ForgetForeground();
    now_ = port_.Now();
    switch (key) {
    case Shortcut::AddressBar:
        run_.barKeyAt = now_;
        run_.probeGap = rules_.fieldProbeAfter;
        run_.probeAt = now_ + run_.probeGap;
        break;
    case Shortcut::NextPane:
        run_.fieldsLeftAt = now_; // on the page's document
        Enter(Step::OpenSource);
        return;
    default:
        ++run_.probesAsked;
        run_.probeGap *= 2;
        run_.probeAt = now_ + run_.probeGap;
        break;
    }
    Schedule(std::min(run_.probeAt, *run_.barKeyAt + rules_.fieldProbeLimit));
}

bool Capture::IsAddressBarCopy(const ClipboardRead& read) {
    // One address alone, and no marks of a document: a field's or the page's selection
    // carries them (the focus is still there).
    return read.kind == ClipboardRead::Text && IsAddressAlone(read.text) &&
           OriginOf(port_.MarksOfCopy()) == CopyOrigin::Unmarked;
}

void Capture::TakeProbeCopy() {
    ClipboardRead read = port_.ReadClipboard();
    now_ = port_.Now();
    if (!IsAddressBarCopy(read))
        return;
    ++run_.probesCame;
    run_.inAddressBar = true;
}

void Capture::OnWaitSource() {
    SampleWork();
    std::optional<std::u16string> title = port_.BrowserTitle();
    if (!title) {
        End(Outcome::NothingCopied, kBrowserClosed);
        return;
    }
    if (SourceTabInFront(*title)) {
        run_.sourceTitle = std::move(*title);
        run_.pacing.SourceTabShown(now_);
        if (restartPending_) {
            Conclude(Outcome::Cancelled, u"");
            return;
        }
        Enter(Step::Copying);
        return;
    }
    if (now_ >= run_.viewSourceAt + rules_.sourceTabLimit) {
        // Ctrl+U did not work (the page kept it, or view-source is off): no further key goes
        // to a tab that is not the source.
        End(Outcome::NothingCopied, kNoSourceTab);
        return;
    }
    Schedule(now_ + rules_.titlePoll);
}

void Capture::OnCopying() {
    std::optional<std::u16string> title = port_.BrowserTitle();
    if (!title) {
        if (run_.hasCopy)
            End(Outcome::MaybeIncomplete, MaybeIncompleteMessage(run_.best.size()));
        else
            End(Outcome::NothingCopied, kBrowserClosed);
        return;
    }
    if (run_.hasCopy && *title != run_.provenTitle)
        run_.titleChanged = true;
    SampleWork();
    Pacing::Action next = run_.pacing.Next(now_);
    switch (next.kind) {
    case Pacing::Action::Complete:
        Conclude(Outcome::Complete, u"");
        return;
    case Pacing::Action::GiveUp:
        if (run_.hasCopy)
            Conclude(Outcome::MaybeIncomplete, run_.pacing.Crowded()
                                                   ? BusyMachineMessage(run_.best.size())
                                                   : MaybeIncompleteMessage(run_.best.size()));
        else
            Conclude(Outcome::NothingCopied, run_.unreadable ? kUnreadable : kNothingCopied);
        return;
    case Pacing::Action::Wait:
        Schedule(std::max(next.at, now_ + 1));
        break;
    case Pacing::Action::Press:
        if (!CapturesSourceTabTitle(*title)) {
            // The user is on another tab (a page, or a source tab of their own): the keys wait
            // for the capture's source tab to be in front.
            Schedule(now_ + rules_.titlePoll);
            break;
        }
        switch (BrowserReady()) {
        case Ready::Waiting:
            break;
        case Ready::Failed:
            if (run_.hasCopy)
                End(Outcome::MaybeIncomplete, MaybeIncompleteMessage(run_.best.size()));
            else
                End(Outcome::NothingCopied, kNotInFront);
            return;
        case Ready::Yes:
            PlayCopy();
            Schedule(now_ + 1);
            break;
        }
        break;
    }
    if (run_.pacing.KnowsWork())
        Schedule(now_ + rules_.workPoll);
}

void Capture::PlayCopy() {
    Millis at = now_;
    if (!port_.Play(Shortcut::SelectAll) || !port_.Play(Shortcut::Copy)) {
        now_ = port_.Now();
        KeysNotSent();
        return;
    }
    ForgetForeground();
    ++run_.copiesAsked;
    run_.pacing.Pressed(at);
    now_ = port_.Now(); // playing keys pauses
}

void Capture::TakeCopy(std::u16string text) {
    CopyOrigin origin = OriginOf(port_.MarksOfCopy());
    if (origin == CopyOrigin::PageTab) {
        // The keys reached a page, whatever its title said: not one key more.
        if (run_.hasCopy)
            End(Outcome::MaybeIncomplete, MaybeIncompleteMessage(run_.best.size()));
        else
            End(Outcome::NothingCopied, kNoSourceTab);
        return;
    }
    if (origin != CopyOrigin::SourceTab)
        return; // no evidence where it came from: not the source
    // Nothing selected yet (a tab that has not begun its load): the work would take two such
    // copies for an empty source.
    if (text.empty() && run_.pacing.KnowsWork())
        return;
    std::optional<std::u16string> title = port_.BrowserTitle();
    if (!title || !CapturesSourceTabTitle(*title))
        return; // the source tab is no longer in front: nothing proves what the copy holds
    SampleWork();
    run_.pacing.Copied(now_, text.size(), Utf8Length(text), EndsDocument(text));
    run_.provenTitle = std::move(*title);
    run_.titleChanged = false;
    run_.hasCopy = true;
    run_.bestIsLatest = text.size() >= run_.best.size();
    if (run_.bestIsLatest)
        run_.best = text;
    run_.latest = std::move(text);
    run_.clipboardHoldsLatest = true;
}

void Capture::SampleWork() {
    if (run_.sampledAt && now_ <= *run_.sampledAt)
        return;
    run_.pacing.Work(now_, port_.SampleBrowserWork());
    run_.sampledAt = now_;
}

void Capture::OnCloseSource() {
    std::optional<std::u16string> title = port_.BrowserTitle();
    // Never a tab that we did not open: once the source tab is no longer provably ours and in
    // front, the keys would close another.
    if (!OwnSourceTabInFront(title)) {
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
    // Chromium and Edge run each source tab in a process of its own, which ends with the tab:
    // the one proof that the tab is still there when another tab shows the same title.
    BrowserWork work = port_.SampleBrowserWork();
    run_.closeFresh =
        work.known && run_.titlesViewSource ? std::optional<int>(work.fresh) : std::nullopt;
    if (!port_.Play(Shortcut::CloseTab)) {
        KeysNotSent();
        return;
    }
    ForgetForeground();
    ++run_.closeTries;
    run_.closeTitle = std::move(*title);
    run_.closeAt = now_;
    now_ = port_.Now();
    Enter(Step::Settle);
}

void Capture::OnSettle() {
    if (now_ < run_.closeAt + rules_.closeTabPause) {
        Schedule(run_.closeAt + rules_.closeTabPause);
        return;
    }
    if (!restartPending_)
        ShowResult();
    Enter(Step::ConfirmClose);
}

void Capture::OnConfirmClose() {
    std::optional<std::u16string> title = port_.BrowserTitle();
    // The title follows the active tab: once it is another, the source tab has gone. Firefox
    // gives the tab behind the keys only a moment later: a capture that began at once would
    // lose its Ctrl+U.
    if (!title) {
        Finish();
        return;
    }
    if (*title != run_.closeTitle) {
        if (!run_.closeLeftAt)
            run_.closeLeftAt = now_;
        if (run_.titlesViewSource || now_ >= *run_.closeLeftAt + rules_.tabSwitchSettle) {
            Finish();
            return;
        }
        Schedule(*run_.closeLeftAt + rules_.tabSwitchSettle);
        return;
    }
    run_.closeLeftAt.reset();
    // A tab of the user's with the very same title (their own source tab of the page) can
    // come forward: the source tab's own process ending tells that ours has gone. A snapshot
    // can lag that process's start, so it may be seen only now; from then on it proves the
    // tab still there until it ends.
    bool processGone = false;
    if (run_.closeFresh) {
        BrowserWork work = port_.SampleBrowserWork();
        if (work.known) {
            processGone = work.fresh < *run_.closeFresh;
            run_.closeFresh = std::max(*run_.closeFresh, work.fresh);
        }
    }
    const bool processKnown = run_.closeFresh.value_or(0) > 0;
    // The title can follow the process's end late. A capture that starts again reads the
    // title of the tab behind as the page's, and the next source tab has the very title of
    // this one: it waits for the title to move on, up to the bound.
    if (processGone && !restartPending_) {
        Finish();
        return;
    }
    if (now_ < run_.closeAt + rules_.closeConfirmLimit) {
        Schedule(std::min(now_ + rules_.titlePoll, run_.closeAt + rules_.closeConfirmLimit));
        return;
    }
    // The browser did not take Ctrl+F4 (it can miss one right after a copy): once more, but
    // only while the tab is provably still the capture's own, its process still running.
    if (processKnown && !processGone && run_.closeTries < 2 && OwnSourceTabInFront(title)) {
        Enter(Step::CloseSource);
        return;
    }
    Finish();
}

// --- the end -------------------------------------------------------------------------------

void Capture::Conclude(Outcome outcome, std::u16string message) {
    run_.outcome = outcome;
    run_.message = std::move(message);
    ForgetForeground();
    Enter(Step::CloseSource);
}

void Capture::End(Outcome outcome, std::u16string message) {
    run_.outcome = outcome;
    run_.message = std::move(message);
    Finish();
}

void Capture::ShowResult() {
    if (std::exchange(run_.resultShown, true))
        return;
    try {
        if (run_.outcome == Outcome::Complete)
            port_.ShowText(AsTheViewShowsIt(std::move(run_.latest)));
        else if (run_.outcome == Outcome::MaybeIncomplete)
            port_.ShowText(run_.bestIsLatest ? AsTheViewShowsIt(std::move(run_.best))
                                             : std::move(run_.best));
    } catch (...) {
        // The text box refused the text: the platform tells the user, and the window still
        // leaves its topmost state.
        Enter(Step::Idle);
        restartPending_ = false;
        EndTopmost();
        throw;
    }
    run_.best.clear();
    run_.latest.clear();
}

std::u16string Capture::AsTheViewShowsIt(std::u16string text) {
    // The markup is read only for the copy that is shown, and only while the clipboard still
    // holds it; where it is not the source view's, or differs anywhere but where the plain
    // text's serializer changes characters, the plain text stands.
    if (run_.clipboardHoldsLatest)
        if (std::optional<std::string> markup = port_.SourceViewMarkup())
            if (std::optional<std::u16string> decoded = DecodeSourceView(*markup))
                if (std::optional<std::u16string> restored = RestoreFromSourceView(text, *decoded))
                    text = std::move(*restored);
    // Only the Chromium family's source view repeats a cut reference: in Firefox's copies the
    // mark is the page's own text.
    if (run_.titlesViewSource) {
        std::vector<RepeatedReference> left = RepairRepeatsAtLoadSteps(text);
        if (!left.empty() && run_.outcome == Outcome::Complete) {
            std::vector<std::size_t> lines;
            for (const RepeatedReference& r : left)
                if (lines.empty() || lines.back() != r.line)
                    lines.push_back(r.line);
            run_.outcome = Outcome::MaybeAltered;
            run_.message = MaybeAlteredMessage(lines);
        }
    }
    return text;
}

void Capture::Finish() {
    Enter(Step::Idle);
    strayCopies_ = std::max(0, run_.copiesAsked - run_.copiesCame);
    strayProbes_ = std::max(0, run_.probesAsked - run_.probesCame);
    straysUntil_ = now_ + rules_.answerMax;
    if (std::exchange(restartPending_, false)) {
        port_.Finished(Outcome::Cancelled);
        Begin();
        return;
    }
    ShowResult();
    port_.BringOwnWindowForward();
    EndTopmost();
    Outcome outcome = run_.outcome;
    std::u16string message = std::exchange(run_.message, {});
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
    if (repressAt_ && now_ < *repressAt_ + rules_.pressQuiet) {
        Schedule(*repressAt_ + rules_.pressQuiet);
        return Ready::Waiting;
    }
    // A browser that keeps leaving the front as the keys are to go gets no more of them.
    if (run_.missedUntil && now_ >= *run_.missedUntil)
        return Ready::Failed;
    if (port_.BrowserInFront()) {
        // A switch that we asked for can lag the system's answer: give it a moment before
        // the keys go out.
        if (!run_.forwardAt || now_ >= *run_.forwardAt + rules_.foregroundSettle)
            return Ready::Yes;
        Schedule(*run_.forwardAt + rules_.foregroundSettle);
        return Ready::Waiting;
    }
    if (!run_.forwardAt)
        run_.forwardUntil = now_ + rules_.foregroundLimit;
    else if (now_ >= run_.forwardUntil)
        return Ready::Failed;
    if (!run_.forwardAt || now_ >= run_.forwardAgain) {
        port_.BringBrowserForward();
        run_.forwardAt = now_;
        run_.forwardAgain = now_ + rules_.foregroundAgain;
    }
    Schedule(now_ + rules_.foregroundPoll);
    return Ready::Waiting;
}

void Capture::ForgetForeground() {
    run_.forwardAt.reset();
    run_.missedUntil.reset();
}

void Capture::KeysNotSent() {
    if (!run_.missedUntil)
        run_.missedUntil = now_ + rules_.foregroundLimit;
    Schedule(now_ + rules_.foregroundPoll);
}

bool Capture::SourceTabInFront(const std::u16string& title) const {
    if (title == run_.pressTitle)
        return false;
    // Chromium and Edge title a source tab "view-source:" and the address; Firefox with the
    // address and its scheme (a page's title rarely begins so, and the copy's marks decide).
    if (run_.titlesViewSource)
        return std::u16string_view(title).substr(0, kViewSourcePrefix.size()) == kViewSourcePrefix;
    return BeginsWithAddress(title);
}

bool Capture::CapturesSourceTabTitle(const std::u16string& title) const {
    return run_.sourceTitle && title == *run_.sourceTitle && SourceTabInFront(title);
}

bool Capture::OwnSourceTabInFront(const std::optional<std::u16string>& title) const {
    if (!title || !run_.sourceTitle || !SourceTabInFront(*title))
        return false;
    if (run_.hasCopy)
        return !run_.titleChanged && *title == run_.provenTitle;
    return *title == *run_.sourceTitle;
}

void Capture::Progress() {
    if (now_ - run_.pressAt < rules_.progressAfter) {
        Schedule(run_.pressAt + rules_.progressAfter);
        return;
    }
    std::u16string text = run_.hasCopy            ? CopiedProgress(run_.best.size())
                          : run_.pacing.Loading() ? LoadingProgress()
                                                  : WaitingProgress();
    if (text != progress_) {
        progress_ = std::move(text);
        port_.ShowProgress(progress_);
    }
}

void Capture::Schedule(Millis at) {
    if (!next_ || at < *next_)
        next_ = at;
}

void Capture::Enter(Step step) {
    step_ = step;
}

} // namespace capture
