#include "Capture.h"

#include "CopyMarks.h"
#include "Messages.h"
#include "RepeatedReferences.h"
#include "SourceMarkup.h"
#include "SourceText.h"

#include <algorithm>
#include <stdexcept>
#include <string>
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

Capture::Capture(Port& port, Rules rules) : port_(port), rules_(rules), run_(rules_) {
    if (std::optional<std::string_view> misfit = rules_.Misfit())
        throw std::invalid_argument("capture rules that do not fit: " + std::string(*misfit));
}

// --- events --------------------------------------------------------------------------------

void Capture::Press() {
    Dispatch(Event::Press);
}

void Capture::ClipboardChanged() {
    Dispatch(Event::ClipboardChange);
}

void Capture::Wake() {
    Dispatch(Event::Wake);
}

void Capture::Cancel() {
    // The window is going: nothing waits for anything, and nothing more is asked of the port
    // (an event being handled below this call learns it when it returns).
    if (depth_ == 0) {
        now_ = port_.Now();
        Handle(Event::Cancel);
    }
    Enter(Step::Idle);
    waiting_ = {};
}

void Capture::Dispatch(Event event) {
    if (depth_) {
        (event == Event::Press  ? waiting_.press
         : event == Event::Wake ? waiting_.wake
                                : waiting_.change) = true;
        return;
    }
    {
        Handling h(*this);
        if (event == Event::Press)
            repressAt_ = Running() ? std::optional<Millis>(now_) : std::nullopt;
        // Whatever the clipboard holds now, it is not the copy taken last (a copy that is
        // taken says so again).
        if (event == Event::ClipboardChange)
            run_.clipboardHoldsLatest = false;
        Handle(event);
        Advance();
        h.Done();
    }
    Drain();
}

void Capture::Drain() {
    while (!depth_)
        if (std::exchange(waiting_.change, false))
            Dispatch(Event::ClipboardChange);
        else if (std::exchange(waiting_.press, false))
            Dispatch(Event::Press);
        else if (std::exchange(waiting_.wake, false))
            Dispatch(Event::Wake);
        else
            break;
}

void Capture::Handle(Event event) {
    switch (step_) {
    case Step::Idle:
        return OnIdle(event);
    case Step::OpenSource:
        return OnOpenSource(event);
    case Step::LeaveField:
        return OnLeaveField(event);
    case Step::WaitSource:
        return OnWaitSource(event);
    case Step::Copying:
        return OnCopying(event);
    case Step::CloseSource:
        return OnCloseSource(event);
    case Step::Settle:
        return OnSettle(event);
    case Step::ConfirmClose:
        return OnConfirmClose(event);
    case Step::Restart:
        return OnRestart(event);
    }
}

void Capture::Advance() {
    for (int i = 0; i < kSteps && Running(); ++i) {
        const Step before = step_;
        Handle(Event::Wake);
        if (step_ == before)
            break;
    }
}

void Capture::Enter(Step step) {
    step_ = step;
    switch (step) {
    case Step::Idle:
    case Step::OpenSource:
    case Step::LeaveField:
        break;
    case Step::WaitSource:
        // Ctrl+U went out: the pacing and the browser's work count from here.
        ForgetForeground();
        run_.viewSourceAt = now_;
        // The Chromium family starts a process for each source tab, and its source tab reads
        // the page again; Firefox does neither.
        run_.pacing.Start(run_.viewSourceAt, run_.titlesViewSource, run_.titlesViewSource);
        run_.sampledAt.reset();
        SampleWork();
        break;
    case Step::Copying:
        run_.pacing.SourceTabShown(now_);
        break;
    case Step::CloseSource:
        ForgetForeground();
        break;
    case Step::Settle:
        // Ctrl+F4 went out (to the title in run_.close.title).
        ForgetForeground();
        ++run_.close.tries;
        run_.close.at = now_;
        break;
    case Step::ConfirmClose:
        // The source tab is closing: the text shows now, unless a press ended the capture.
        if (!Superseded())
            ShowResult();
        break;
    case Step::Restart:
        port_.Finished(Outcome::Cancelled);
        Begin();
        break;
    }
}

// --- the steps' handlers ---------------------------------------------------------------------

void Capture::OnIdle(Event event) {
    switch (event) {
    case Event::Press:
        Begin();
        break;
    case Event::ClipboardChange:
        CopyWhileIdle();
        break;
    case Event::Wake:
    case Event::Cancel:
        break;
    }
}

void Capture::OnOpenSource(Event event) {
    switch (event) {
    case Event::Press:
        Begin(); // no key has gone out yet, or none since the focus left the page's fields
        break;
    case Event::ClipboardChange:
        CopyBesideTheCapture();
        break;
    case Event::Wake:
        OpenSource();
        break;
    case Event::Cancel:
        break;
    }
}

void Capture::OnLeaveField(Event event) {
    switch (event) {
    case Event::Press:
        // Only the keys that move the focus have gone out, and a new capture would play the
        // same: this one goes on once the presses stop. (A second Ctrl+L could take effect
        // after this one's F6, when the page's process answers it late.)
        break;
    case Event::ClipboardChange:
        // The address bar's copy of one address alone, with no marks of a document: on
        // Wayland no program is named as a copy's owner, and this copy carries no flavour
        // that only the browser offers.
        TakeProbeCopy();
        break;
    case Event::Wake:
        LeaveField();
        break;
    case Event::Cancel:
        break;
    }
}

void Capture::OnWaitSource(Event event) {
    switch (event) {
    case Event::Press:
        Supersede();
        break;
    case Event::ClipboardChange:
        CopyBesideTheCapture();
        break;
    case Event::Wake:
        WaitSource();
        break;
    case Event::Cancel:
        break; // no source tab to close yet
    }
}

void Capture::OnCopying(Event event) {
    switch (event) {
    case Event::Press:
        Supersede();
        Enter(Step::CloseSource);
        break;
    case Event::ClipboardChange:
        if (port_.CopyIsBrowsers()) {
            // Only the copies that our Ctrl+C asked for count.
            ClipboardRead read = port_.ReadClipboard();
            now_ = port_.Now(); // a read can wait on the copy's owner
            if (read.kind != ClipboardRead::Pending)
                ++run_.copiesCame; // a read that ends late comes back as a change
            if (read.kind == ClipboardRead::Text)
                TakeCopy(std::move(read.text));
            else if (read.kind != ClipboardRead::NoText)
                run_.unreadable = true; // until a read gets it
        } else {
            CopyBesideTheCapture();
        }
        break;
    case Event::Wake:
        Copy();
        break;
    case Event::Cancel:
        CloseOnTheWayOut();
        break;
    }
}

void Capture::OnCloseSource(Event event) {
    switch (event) {
    case Event::Press:
        Supersede();
        break;
    case Event::ClipboardChange:
        CopyBesideTheCapture();
        break;
    case Event::Wake:
        CloseSource();
        break;
    case Event::Cancel:
        CloseOnTheWayOut();
        break;
    }
}

void Capture::OnSettle(Event event) {
    switch (event) {
    case Event::Press:
        Supersede();
        break;
    case Event::ClipboardChange:
        CopyBesideTheCapture();
        break;
    case Event::Wake:
        Settle();
        break;
    case Event::Cancel:
        break; // Ctrl+F4 has gone
    }
}

void Capture::OnConfirmClose(Event event) {
    switch (event) {
    case Event::Press:
        Supersede();
        break;
    case Event::ClipboardChange:
        CopyBesideTheCapture();
        break;
    case Event::Wake:
        ConfirmClose();
        break;
    case Event::Cancel:
        break;
    }
}

void Capture::OnRestart(Event) {
    // Its entry begins the next capture: no event finds the capture here.
}

// --- what the steps do ------------------------------------------------------------------------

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
    run_.fields.leave = port_.FieldsBeforeViewSource();
    run_.pressTitle = port_.BrowserTitle().value_or(u"");
    Enter(Step::OpenSource);
}

void Capture::Supersede() {
    run_.outcome = Outcome::Cancelled;
    run_.message.clear();
}

void Capture::CopyWhileIdle() {
    // A copy that the last capture asked for may land after its end: when it cannot be read,
    // that is nothing the user did, and nothing is told. It closes no tab.
    ClipboardRead read = port_.ReadClipboard();
    // The address bar's copy that the focus keys asked for can land after the end (a busy
    // browser): it is not shown, the text box keeps the capture.
    if (afterEnd_.probes > 0 && port_.Now() < afterEnd_.until && IsAddressBarCopy(read)) {
        --afterEnd_.probes;
        return;
    }
    const bool stray =
        afterEnd_.copies > 0 && port_.Now() < afterEnd_.until && port_.CopyIsBrowsers();
    if (stray && read.kind != ClipboardRead::Pending)
        --afterEnd_.copies;
    if (read.kind == ClipboardRead::Text)
        ShowOtherCopy(std::move(read.text));
    else if (read.kind == ClipboardRead::Unreadable && !stray)
        port_.TellUser(kUnreadable);
}

void Capture::CopyBesideTheCapture() {
    // The browser's clipboard changes that our Ctrl+C did not ask for (before the source tab
    // is there, after the end) are not the capture's.
    if (port_.CopyIsBrowsers()) {
        ++run_.copiesCame;
        return;
    }
    // Another program's copy during a capture shows at once; the capture goes on and its
    // result replaces it.
    ClipboardRead read = port_.ReadClipboard();
    if (read.kind == ClipboardRead::Text)
        port_.ShowText(std::move(read.text));
}

void Capture::CloseOnTheWayOut() {
    if (OwnSourceTabInFront(port_.BrowserTitle()) && port_.BrowserInFront())
        port_.Play(Shortcut::CloseTab);
}

void Capture::OpenSource() {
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
    if (run_.fields.leave != LeaveFields::Stay) {
        if (!run_.fields.leftAt) {
            Enter(Step::LeaveField);
            return;
        }
        const Millis settle = run_.fields.leave == LeaveFields::AddressBar ? rules_.addressBarSettle
                                                                           : rules_.fieldSettle;
        if (now_ < *run_.fields.leftAt + settle) {
            Schedule(*run_.fields.leftAt + settle);
            return;
        }
    }
    // The browser's work is counted from here: what its processes did before is the page's.
    port_.MarkBrowserWork();
    if (!port_.Play(Shortcut::ViewSource)) {
        KeysNotSent();
        return;
    }
    now_ = port_.Now(); // playing keys pauses
    Enter(Step::WaitSource);
}

bool Capture::PageProcessQuiet() {
    Run::Fields& f = run_.fields;
    if (f.leave != LeaveFields::PageDocument)
        return true;
    if (!f.quietSince) {
        port_.MarkBrowserWork();
        f.quietSince = now_;
        f.quietSamples = {{now_, 0}};
    }
    const BrowserWork work = port_.SampleBrowserWork();
    if (!work.known || now_ >= *f.quietSince + rules_.focusQuietLimit)
        return true; // nothing to go by, or no longer: the keys go as they would
    const Millis cpu = work.cpu + work.waited.value_or(0);
    if (now_ > f.quietSamples.back().first)
        f.quietSamples.push_back({now_, cpu});
    // The window: from the earliest sample within the last idleBeforePress to now.
    const auto from =
        std::find_if(f.quietSamples.begin(), f.quietSamples.end(),
                     [&](const auto& s) { return s.first >= now_ - rules_.idleBeforePress; });
    const Millis window = now_ - from->first;
    if (window < rules_.workPoll) {
        Schedule(from->first + rules_.workPoll);
        return false;
    }
    if (rules_.Idle(window, cpu - from->second))
        return true;
    Schedule(now_ + rules_.workPoll);
    return false;
}

void Capture::LeaveField() {
    Run::Fields& f = run_.fields;
    if (f.barKeyAt && !f.inAddressBar) {
        // A page that keeps Ctrl+L keeps the focus where it was: no Ctrl+C then brings the
        // address.
        if (now_ >= *f.barKeyAt + rules_.fieldProbeLimit) {
            End(Outcome::NothingCopied, kFocusInField);
            return;
        }
        if (now_ < f.probeAt) {
            Schedule(std::min(f.probeAt, *f.barKeyAt + rules_.fieldProbeLimit));
            return;
        }
        // Firefox hands the page's keys to its content process first and acts on Ctrl+L only
        // once that process has passed it on: while the process works, Ctrl+L waits there, and
        // a Ctrl+C sent meanwhile reaches the page. Quiet since Ctrl+L, it has passed Ctrl+L on
        // (and F6 and Ctrl+U after it find it free).
        if (!PageProcessQuiet())
            return;
    }
    if (f.inAddressBar && f.leave == LeaveFields::AddressBar) {
        f.leftAt = now_; // Ctrl+U goes from the address bar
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
    const Shortcut key = !f.barKeyAt      ? Shortcut::AddressBar
                         : f.inAddressBar ? Shortcut::NextPane
                                          : Shortcut::Copy;
    if (!port_.Play(key)) {
        KeysNotSent();
        return;
    }
    ForgetForeground();
    now_ = port_.Now();
    switch (key) {
    case Shortcut::AddressBar:
        f.barKeyAt = now_;
        f.probeGap = rules_.fieldProbeAfter;
        f.probeAt = now_ + f.probeGap;
        f.quietSince.reset(); // the quiet that counts is the one after Ctrl+L
        PageProcessQuiet();
        break;
    case Shortcut::NextPane:
        f.leftAt = now_; // on the page's document
        Enter(Step::OpenSource);
        return;
    default:
        ++f.probesAsked;
        f.probeGap *= rules_.fieldProbeGrowth;
        f.probeAt = now_ + f.probeGap;
        break;
    }
    Schedule(std::min(f.probeAt, *f.barKeyAt + rules_.fieldProbeLimit));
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
    ++run_.fields.probesCame;
    run_.fields.inAddressBar = true;
}

void Capture::WaitSource() {
    SampleWork();
    std::optional<std::u16string> title = port_.BrowserTitle();
    if (!title) {
        End(Outcome::NothingCopied, kBrowserClosed);
        return;
    }
    if (SourceTabInFront(*title)) {
        run_.sourceTitle = std::move(*title);
        // A press meanwhile: the source tab that has just shown is closed first.
        Enter(Superseded() ? Step::CloseSource : Step::Copying);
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

void Capture::Copy() {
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

void Capture::CloseSource() {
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
    run_.close.fresh =
        work.known && run_.titlesViewSource ? std::optional<int>(work.fresh) : std::nullopt;
    if (!port_.Play(Shortcut::CloseTab)) {
        KeysNotSent();
        return;
    }
    run_.close.title = std::move(*title);
    Enter(Step::Settle);
    now_ = port_.Now(); // playing keys pauses
}

void Capture::Settle() {
    if (now_ < run_.close.at + rules_.closeTabPause) {
        Schedule(run_.close.at + rules_.closeTabPause);
        return;
    }
    Enter(Step::ConfirmClose);
}

void Capture::ConfirmClose() {
    std::optional<std::u16string> title = port_.BrowserTitle();
    // The title follows the active tab: once it is another, the source tab has gone. Firefox
    // gives the tab behind the keys only a moment later: a capture that began at once would
    // lose its Ctrl+U.
    if (!title) {
        Finish();
        return;
    }
    Run::Close& close = run_.close;
    if (*title != close.title) {
        if (!close.leftAt)
            close.leftAt = now_;
        if (run_.titlesViewSource || now_ >= *close.leftAt + rules_.tabSwitchSettle) {
            Finish();
            return;
        }
        Schedule(*close.leftAt + rules_.tabSwitchSettle);
        return;
    }
    close.leftAt.reset();
    // A tab of the user's with the very same title (their own source tab of the page) can
    // come forward: the source tab's own process ending tells that ours has gone. A snapshot
    // can lag that process's start, so it may be seen only now; from then on it proves the
    // tab still there until it ends.
    bool processGone = false;
    if (close.fresh) {
        BrowserWork work = port_.SampleBrowserWork();
        if (work.known) {
            processGone = work.fresh < *close.fresh;
            close.fresh = std::max(*close.fresh, work.fresh);
        }
    }
    const bool processKnown = close.fresh.value_or(0) > 0;
    // The title can follow the process's end late. A capture that starts again reads the
    // title of the tab behind as the page's, and the next source tab has the very title of
    // this one: it waits for the title to move on, up to the bound.
    if (processGone && !Superseded()) {
        Finish();
        return;
    }
    if (now_ < close.at + rules_.closeConfirmLimit) {
        Schedule(std::min(now_ + rules_.titlePoll, close.at + rules_.closeConfirmLimit));
        return;
    }
    // The browser did not take Ctrl+F4 (it can miss one right after a copy): once more, but
    // only while the tab is provably still the capture's own, its process still running.
    if (processKnown && !processGone && close.tries < rules_.closeTries &&
        OwnSourceTabInFront(title)) {
        Enter(Step::CloseSource);
        return;
    }
    Finish();
}

// --- the end -------------------------------------------------------------------------------

void Capture::Decide(Outcome outcome, std::u16string message) {
    if (Superseded())
        return; // a press ended the capture: what it would have ended with counts no more
    run_.outcome = outcome;
    run_.message = std::move(message);
}

void Capture::Conclude(Outcome outcome, std::u16string message) {
    Decide(outcome, std::move(message));
    Enter(Step::CloseSource);
}

void Capture::End(Outcome outcome, std::u16string message) {
    Decide(outcome, std::move(message));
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
    afterEnd_.copies = std::max(0, run_.copiesAsked - run_.copiesCame);
    afterEnd_.probes = std::max(0, run_.fields.probesAsked - run_.fields.probesCame);
    afterEnd_.until = now_ + rules_.answerMax;
    if (Superseded()) {
        Enter(Step::Restart);
        return;
    }
    Enter(Step::Idle);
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
    if (port_.RaisesForOtherCopies())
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
    Run::Forward& f = run_.forward;
    if (f.missedUntil && now_ >= *f.missedUntil)
        return Ready::Failed;
    if (port_.BrowserInFront()) {
        // A switch that we asked for can lag the system's answer: give it a moment before
        // the keys go out.
        if (!f.at || now_ >= *f.at + rules_.foregroundSettle)
            return Ready::Yes;
        Schedule(*f.at + rules_.foregroundSettle);
        return Ready::Waiting;
    }
    if (!f.at)
        f.until = now_ + rules_.foregroundLimit;
    else if (now_ >= f.until)
        return Ready::Failed;
    if (!f.at || now_ >= f.again) {
        port_.BringBrowserForward();
        f.at = now_;
        f.again = now_ + rules_.foregroundAgain;
    }
    Schedule(now_ + rules_.foregroundPoll);
    return Ready::Waiting;
}

void Capture::ForgetForeground() {
    run_.forward.at.reset();
    run_.forward.missedUntil.reset();
}

void Capture::KeysNotSent() {
    if (!run_.forward.missedUntil)
        run_.forward.missedUntil = now_ + rules_.foregroundLimit;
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

} // namespace capture
