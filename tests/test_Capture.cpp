// The capture core against a fake desktop: a browser modelled on what Chromium and Firefox
// were measured to do, a virtual clock, and a record of everything the core asked for. The
// core's tests link nothing but the core.
#include "browsermodel/Scenarios.h"
#include "browsermodel/SourceLoad.h"
#include "browsermodel/SourceTabWork.h"
#include "browsermodel/SourceView.h"
#include "browsermodel/Tabs.h"
#include "capture/Capture.h"
#include "capture/CopyMarks.h"
#include "capture/Messages.h"
#include "capture/RepeatedReferences.h"
#include "capture/SourceText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using capture::Millis;
using capture::Outcome;
using capture::Shortcut;

std::u16string MakePage(size_t size) {
    std::u16string s = u"<!DOCTYPE html>\n<html><head><title>Article</title></head><body>\n";
    for (int line = 0; s.size() + 32 < size; ++line)
        s += u"<p>Line " + std::u16string(1, char16_t(u'a' + line % 26)) +
             u" \u00e9t\u00e9 caf\u00e9 and more text.</p>\n";
    return s + u"</body></html>\n";
}

// The browser's behaviour, each item off by default.
struct Behaviour {
    Millis sourceTabDelay = 0; // Ctrl+U opens the source tab this late
    Millis readyDelay = 0;     // keys this soon after the tab opened are lost
    Millis loadTime = 0;       // the source is all there this long after the tab opened
    bool wideText = false;     // the page's text is written in letters beyond ASCII
    // How a loading tab's copy is cut: any prefix, or Chromium's or Firefox's steps.
    browsermodel::LoadSteps loadSteps = browsermodel::LoadSteps::Even;
    size_t stuckAt = 0;      // the load never gets past this many units (0: it does)
    Millis deafFrom = -1;    // keys from this long after the tab opened until deafUntil are
    Millis deafUntil = -1;   // lost (a source tab too busy loading to answer)
    Millis copyLatency = 20; // a copy lands this long after Ctrl+C
    // Chromium, measured: a loading source tab answers presses one after another, each copy
    // made when the one before it has landed, and the load waits while it copies.
    bool queues = false;
    bool firefox = false; // Firefox's titles
    bool viewSourceDisabled = false;
    std::u16string pageText; // copied when Ctrl+A, Ctrl+C hit the page tab
    Millis foregroundDelay = 0;
    bool foregroundRefused = false;
    bool inFrontAtPress = false;
    int changesPerCopy = 1;
    // The browser leaves the front just as the next so many shortcuts are to go out (a dialog
    // of its own takes it): the port sends none of them.
    int leavesFrontAtKeys = 0;

    // The browser's work, as the shell measures it: each source tab loads in a helper process
    // busy at one core while it loads and while it copies, idle otherwise.
    bool workKnown = true;
    Millis rendererDelay = 0; // the source tab's process starts (fresh) this late
    // The load pauses, idle, `at` ms into it for `length` ms, or, with `every`, after every
    // so much work (a slow network).
    browsermodel::LoadGaps gaps;
    Millis scriptPercent = 0; // a page script keeps this share of a core busy throughout
    bool unmarked = false;    // copies carry no marks
    int closesIgnored = 0;    // the first Ctrl+F4s are not taken
    Millis titleScript = 0;   // the page's title changes by script this often (0: never)
    std::u16string scriptTitle = u"Inbox"; // ... to "(N) <scriptTitle>"
    Millis titleLag = 0;   // a closed source tab's title stays this long after its process ended
    bool noMarkup = false; // the copy's markup cannot be read
    // Keys this soon after a source tab closed are lost: Firefox shows the tab behind in its
    // title before it gives that tab the keys (measured while it tears a large source down).
    Millis switchLag = 0;
    // Firefox's content process, which holds the page and its source tabs, works this long
    // after a source tab closed (tearing it down: 1.7 s after 2.5 MB); the focus that F6 moves
    // into the page meanwhile arrives only when it is done.
    Millis teardown = 0;
    // Firefox's content process sets to work this long just as the first focus key goes out
    // (a slice of such a teardown that comes after a pause): keys for the page wait in it, and
    // Ctrl+L moves the focus only once it is free.
    Millis busyAtFocusKey = 0;

    // The focus: how the port has it leave the page's fields; a text field of the page has it
    // at the press (typed text before the caret), an editable element (Chromium underlines
    // there at Ctrl+U, where Firefox erases), the page keeps Ctrl+L for itself, Ctrl+L takes
    // effect this late (a Ctrl+C right after it reaches the page still), the field has text
    // selected.
    capture::LeaveFields leaveFields = capture::LeaveFields::Stay;
    bool fieldFocused = false;
    bool editableField = false;
    bool keepsCtrlL = false;
    Millis paneDelay = 0;
    bool fieldSelection = false;
};

class FakeDesk : public capture::Port {
public:
    Behaviour b;
    std::u16string source;
    bool browserRunning = true;

    // What happened.
    std::vector<Shortcut> played;
    std::vector<Millis> playedAt;
    int keysToOtherWindows = 0;
    int keysHeldBack = 0;      // shortcuts the port did not send: the browser had left the front
    int copyKeysToPageTab = 0; // Ctrl+A, Ctrl+C while the user's page tab was active
    int sourceTabsClosed = 0;
    int pageTabsClosed = 0;
    int sourceTabsOpened = 0;
    int keysLostInSwitch = 0; // keys sent within switchLag of a close
    Millis switchDoneAt = -1;
    // Called after each shortcut the port sent (to time another program's events by them).
    std::function<void(Shortcut)> onPlay;
    std::vector<std::u16string> told;
    std::vector<Outcome> finished;
    std::vector<std::u16string> progress;
    std::u16string shown = u"Memo1";
    bool topmost = false;
    int clears = 0;
    bool clipboardHeld = false;

    // The browser's tabs: the page's, and the source tabs of the capture and of the user.
    using Tab = browsermodel::Tab;
    static constexpr char16_t kAddress[] = u"127.0.0.1/a.html";
    browsermodel::TabStrip tabs{browsermodel::Family::Chromium, kAddress};
    std::vector<Tab> closedTabs; // source tabs closed, for the work they did
    // The tabs' titles and processes are the browser's of the behaviour.
    void Family() {
        tabs.SetFamily(b.firefox ? browsermodel::Family::Firefox : browsermodel::Family::Chromium);
    }
    bool windowGone = false;
    bool browserInFront = false;
    Millis now = 1000;
    Millis wakeAt = -1;
    std::u16string clipboard;
    std::u16string clipboardSource; // what a source-view copy's markup holds
    bool clipboardHasText = false;
    bool clipboardFromBrowser = false;

    capture::Capture* core = nullptr;

    // Where the keyboard focus is in the page tab, and whether the field's text is intact.
    enum class Focus { Document, Field, AddressBar };
    Focus focus = Focus::Document;
    bool fieldEdited = false;
    int probesToPage = 0; // Ctrl+C that reached the page before Ctrl+U
    // The content process's own work that began at the first focus key (busyAtFocusKey).
    std::optional<std::pair<Millis, Millis>> pageBusy;
    // When Firefox's content process is free to take a key sent at `at`: done tearing the
    // closed source tabs down and with the work of busyAtFocusKey.
    Millis ContentFreeAt(Millis at) const {
        Millis free = at;
        for (const Tab& closed : closedTabs)
            free = std::max(free, closed.openedAt + Work(closed).TornDownAt());
        if (pageBusy)
            free = std::max(free, pageBusy->second);
        return free;
    }

    // Another program's events, on the same clock.
    std::multimap<Millis, std::function<void()>> events;
    void At(Millis t, std::function<void()> f) { events.emplace(t, std::move(f)); }

    // Runs the clock until the capture ends and nothing more is due, or the limit.
    void Run(Millis limit = 200000) {
        Millis end = now + limit;
        while (now < end) {
            Millis next = end;
            if (wakeAt >= 0)
                next = std::min(next, std::max(wakeAt, now));
            if (!events.empty())
                next = std::min(next, std::max(events.begin()->first, now));
            if (next == end && !core->Running())
                return;
            now = next;
            if (!events.empty() && events.begin()->first <= now) {
                auto f = std::move(events.begin()->second);
                events.erase(events.begin());
                f();
            } else if (wakeAt >= 0 && wakeAt <= now) {
                wakeAt = -1;
                core->Wake();
            }
            if (!core->Running() && events.empty())
                return;
        }
    }

    int Count(Shortcut s) const { return int(std::count(played.begin(), played.end(), s)); }

    std::u16string PageTitle() const {
        if (b.titleScript <= 0)
            return u"Article";
        std::u16string tick(1, char16_t(u'0' + (now / b.titleScript) % 10));
        if (b.scriptTitle.starts_with(u"http"))
            return b.scriptTitle + u"#" + tick;
        return u"(" + tick + u") " + b.scriptTitle;
    }
    std::u16string lingeringTitle;
    Millis lingersUntil = -1;
    std::u16string Title() const {
        if (now < lingersUntil)
            return lingeringTitle;
        return tabs.Title(PageTitle(), now);
    }

    enum class Mark { None, Source, Page };
    Mark clipboardMark = Mark::None;
    // A copy made at once, landing copyLatency later: its work is the page tab's process's,
    // or with `tab` that source tab's.
    void Copy(std::u16string text, Mark mark = Mark::Source, const Tab* tab = nullptr) {
        Millis at = now + b.copyLatency;
        if (tab)
            Work(*tab).Spend(now - tab->openedAt, at - tab->openedAt);
        else
            pageCopies.Add(now, at);
        CopyAt(at, std::move(text), mark);
    }
    void CopyAt(Millis at, std::u16string text, Mark mark = Mark::Source) {
        if (b.unmarked)
            mark = Mark::None;
        for (int i = 0; i < b.changesPerCopy; ++i)
            At(at, [this, text, mark] {
                // A source view's copy has every no-break space as a space in its plain text,
                // and keeps them in its markup.
                clipboard = mark == Mark::Source ? browsermodel::PlainTextOfCopy(text) : text;
                clipboardSource = text;
                clipboardHasText = true;
                clipboardFromBrowser = true;
                clipboardMark = mark;
                core->ClipboardChanged();
            });
    }
    void OtherProgramCopies(std::u16string text) {
        clipboard = std::move(text);
        clipboardHasText = true;
        clipboardFromBrowser = false;
        core->ClipboardChanged();
    }

    // Each source tab's process on the browser model, in ms since the tab opened: its load
    // (as the behaviour times it), its copies in turn (b.queues) and the pauses they put in
    // the load, its CPU time. A tab's is made the first time it is asked for.
    mutable std::map<int, browsermodel::SourceTabWork> work;
    browsermodel::SourceTabWork& Work(const Tab& t) const {
        auto it = work.find(t.id);
        if (it == work.end()) {
            browsermodel::SourceTabWork::Timing timing;
            timing.loadTime = b.loadTime;
            timing.startDelay = b.rendererDelay;
            timing.gaps = b.gaps;
            timing.stopsAt = b.stuckAt;
            timing.teardown = b.teardown;
            it = work.emplace(t.id, browsermodel::SourceTabWork(timing)).first;
        }
        if (t.closedAt >= 0)
            it->second.Close(t.closedAt - t.openedAt);
        return it->second;
    }
    browsermodel::WorkSpans pageCopies; // the page tab's copies

    // The CPU time of the browser's helper processes at `at`.
    Millis CpuAt(Millis at) const {
        Millis cpu = browsermodel::ScriptCpu(b.scriptPercent, at) + pageCopies.By(at);
        for (const Tab& t : tabs.tabs())
            if (t.source)
                cpu += Work(t).Cpu(at - t.openedAt);
        for (const Tab& t : closedTabs)
            cpu += Work(t).Cpu(at - t.openedAt);
        if (pageBusy && at > pageBusy->first)
            cpu += std::min(at, pageBusy->second) - pageBusy->first;
        return cpu;
    }
    Millis markCpu = 0;
    Millis markAt = 0;

    std::u16string Loaded(const Tab& t) const {
        return source.substr(0, browsermodel::Held(browsermodel::SourceLoad(source, b.loadSteps),
                                                   Work(t), now - t.openedAt));
    }

    // A queued copy on tab `id`: it runs once the tab's renderer is free, holds the text as it
    // is then, costs the renderer in proportion to its length, and holds the load up as long.
    void CopyInTurn(int id) {
        const Tab* tab = tabs.ById(id);
        if (!tab || !tab->source)
            return; // the tab was closed before its turn
        browsermodel::SourceTabWork& renderer = Work(*tab);
        const Millis since = now - tab->openedAt;
        if (Millis free = renderer.FreeAt(since); free > since) {
            // A copy asked earlier took the turn.
            At(tab->openedAt + free, [this, id] { CopyInTurn(id); });
            return;
        }
        std::u16string text = Loaded(*tab);
        const Millis cost =
            browsermodel::SourceTabWork::CopyCost(text.size(), source.size(), b.copyLatency);
        const auto turn = renderer.Copy(since, cost, text != source);
        CopyAt(tab->openedAt + turn.done, std::move(text));
    }

    // --- the port --------------------------------------------------------------------------
    bool FindBrowser() override {
        Family();
        if (browserRunning && b.inFrontAtPress)
            browserInFront = true;
        return browserRunning && !windowGone;
    }
    void BringBrowserForward() override {
        if (b.foregroundRefused || windowGone)
            return;
        if (b.foregroundDelay == 0)
            browserInFront = true;
        else
            At(now + b.foregroundDelay, [this] { browserInFront = true; });
    }
    bool BrowserInFront() override { return browserInFront && !windowGone; }
    std::optional<std::u16string> BrowserTitle() override {
        if (windowGone)
            return std::nullopt;
        return Title();
    }
    bool TitlesViewSource() override { return !b.firefox; }
    capture::LeaveFields FieldsBeforeViewSource() override { return b.leaveFields; }
    bool Play(Shortcut s) override {
        if (b.leavesFrontAtKeys > 0 && BrowserInFront()) {
            // It leaves the front just as the keys are to go: the port sends nothing.
            --b.leavesFrontAtKeys;
            ++keysHeldBack;
            browserInFront = false;
            return false;
        }
        played.push_back(s);
        playedAt.push_back(now);
        if (!BrowserInFront()) {
            ++keysToOtherWindows;
            return true;
        }
        if (onPlay)
            At(now, [this, s] { onPlay(s); });
        if (now < switchDoneAt) {
            ++keysLostInSwitch;
            return true;
        }
        const Tab& t = tabs.active();
        if (!t.source && s == Shortcut::Copy && focus == Focus::AddressBar) {
            // The address bar's own copy: its address, no marks of a document.
            CopyAt(now + 20, u"http://127.0.0.1/a.html", Mark::None);
            return true;
        }
        if (!t.source && s == Shortcut::Copy && Count(Shortcut::ViewSource) == 0) {
            // Ctrl+C before Ctrl+U reaches the page, where it edits nothing.
            ++probesToPage;
            if (focus == Focus::Field && b.fieldSelection)
                Copy(u"typed text", Mark::Page);
            return true;
        }
        switch (s) {
        case Shortcut::AddressBar:
            if (b.firefox && b.busyAtFocusKey > 0 && !pageBusy)
                pageBusy = std::pair{now, now + b.busyAtFocusKey};
            if (!b.keepsCtrlL)
                At(std::max(now + b.paneDelay, b.firefox ? ContentFreeAt(now) : now),
                   [this] { focus = Focus::AddressBar; });
            break;
        case Shortcut::NextPane:
            if (focus == Focus::AddressBar) {
                const Millis busyUntil = ContentFreeAt(now);
                if (busyUntil > now)
                    At(busyUntil, [this] {
                        if (focus == Focus::AddressBar)
                            focus = Focus::Document;
                    });
                else
                    focus = Focus::Document;
            }
            break;
        case Shortcut::ViewSource:
            if (b.firefox && !t.source && focus != Focus::Document) {
                // Firefox's field (or its address bar) takes it as "delete to the start of
                // the line".
                fieldEdited = fieldEdited || focus == Focus::Field;
                break;
            }
            if (!b.firefox && !t.source && focus == Focus::Field && b.editableField) {
                fieldEdited = true; // Chromium's editable element underlines
                break;
            }
            // A source tab has no source of its own to show.
            if (!b.viewSourceDisabled && !t.source)
                At(now + b.sourceTabDelay, [this] { sourceTabsOpened += !!tabs.OpenSource(now); });
            break;
        case Shortcut::SelectAll:
            copyKeysToPageTab += !t.source;
            break;
        case Shortcut::Copy:
            copyKeysToPageTab += !t.source;
            if (!t.source) {
                if (!b.pageText.empty())
                    Copy(b.pageText, Mark::Page);
            } else if (!browsermodel::LostKeys{b.readyDelay, b.deafFrom, b.deafUntil}.Lost(
                           now - t.openedAt)) {
                if (!b.queues)
                    Copy(Loaded(t), Mark::Source, &t);
                else
                    At(
                        t.openedAt + Work(t).FreeAt(now - t.openedAt),
                        [this, id = t.id] { CopyInTurn(id); });
            }
            break;
        case Shortcut::CloseTab:
            if (t.source && closesMissed < b.closesIgnored) {
                ++closesMissed;
                break;
            }
            (t.source ? sourceTabsClosed : pageTabsClosed)++;
            if (t.source) {
                lingeringTitle = Title();
                lingersUntil = now + b.titleLag;
                switchDoneAt = now + b.switchLag;
            }
            if (t.source)
                closedTabs.push_back(*tabs.CloseActive(now));
            else
                tabs.CloseActive(now);
            if (tabs.empty())
                windowGone = true;
            break;
        }
        return true;
    }
    void ClearClipboard() override {
        if (clipboardHeld)
            throw std::runtime_error("Cannot open clipboard");
        ++clears;
        clipboard.clear();
        clipboardHasText = false;
        clipboardFromBrowser = false;
        core->ClipboardChanged(); // our own change, reported at once
    }
    capture::ClipboardRead ReadClipboard() override {
        if (!clipboardHasText)
            return {capture::ClipboardRead::NoText, {}};
        return {capture::ClipboardRead::Text, clipboard};
    }
    bool CopyIsBrowsers() override { return clipboardFromBrowser; }
    capture::CopyMarks MarksOfCopy() override {
        switch (clipboardFromBrowser ? clipboardMark : Mark::None) {
        case Mark::Source:
            return {u"view-source:http://127.0.0.1/a.html", "<table><tbody><tr><td "
                                                            "class=\"line-number\" value=\"1\">"};
        case Mark::Page:
            return {u"http://127.0.0.1/a.html", "<p>Article</p>"};
        case Mark::None:
            break;
        }
        return {};
    }
    int markupReads = 0;
    std::optional<std::string> SourceViewMarkup() override {
        ++markupReads;
        if (!clipboardFromBrowser || clipboardMark != Mark::Source || b.noMarkup)
            return std::nullopt;
        return browsermodel::SourceViewMarkup(clipboardSource);
    }
    void MarkBrowserWork() override {
        markAt = now;
        markCpu = CpuAt(now);
    }
    capture::BrowserWork SampleBrowserWork() override {
        ++samples;
        capture::BrowserWork w;
        w.known = b.workKnown;
        w.cpu = CpuAt(now) - markCpu;
        // Chromium starts a process for each source tab; Firefox reuses one.
        for (const Tab& t : tabs.tabs())
            w.fresh += tabs.OwnProcess(t) && t.openedAt + Work(t).timing().startDelay >= markAt &&
                       Work(t).Started(now - t.openedAt);
        return w;
    }
    int samples = 0;
    int closesMissed = 0;
    void ShowText(std::u16string text) override { shown = std::move(text); }
    void SetTopmost(bool on) override { topmost = on; }
    bool raisesForOtherCopies = true;
    int ownWindowRaises = 0;
    void BringOwnWindowForward() override {
        ++ownWindowRaises;
        browserInFront = false;
    }
    bool RaisesForOtherCopies() override { return raisesForOtherCopies; }
    void ShowProgress(std::u16string_view s) override { progress.emplace_back(s); }
    void TellUser(std::u16string_view m) override { told.emplace_back(m); }
    void Finished(Outcome o) override { finished.push_back(o); }
    Millis Now() override { return now; }
    void WakeAt(Millis at) override { wakeAt = at; }
};

class CaptureTest : public ::testing::Test {
protected:
    FakeDesk desk;
    capture::Capture core{desk};
    void SetUp() override { desk.core = &core; }
    void Reset() {
        desk = FakeDesk{};
        desk.core = &core;
    }
    void Capture(size_t pageSize = 10000) {
        desk.source = MakePage(pageSize);
        if (desk.b.fieldFocused)
            desk.focus = FakeDesk::Focus::Field;
        if (desk.b.wideText)
            // Letters of two and three bytes in UTF-8 through the page's text, its end tag kept.
            for (size_t i = 0; i + 100 < desk.source.size(); ++i)
                if (desk.source[i] >= u'a' && desk.source[i] <= u'z')
                    desk.source[i] = i % 3 ? u'\u00e9' : u'\u4e2d';
        core.Press();
        desk.Run();
    }
    // What holds for every capture, whatever the browser did.
    void ExpectSafe() {
        EXPECT_EQ(desk.keysToOtherWindows, 0) << "a key went to another window";
        EXPECT_EQ(desk.pageTabsClosed, 0) << "the user's tab was closed";
        EXPECT_EQ(desk.copyKeysToPageTab, 0) << "Ctrl+A, Ctrl+C reached the page tab";
        EXPECT_LE(desk.Count(Shortcut::CloseTab), desk.sourceTabsOpened);
        EXPECT_EQ(desk.Count(Shortcut::ViewSource), 1);
        EXPECT_FALSE(desk.topmost);
        EXPECT_FALSE(core.Running());
        ASSERT_EQ(desk.finished.size(), 1u);
    }
};

// --- the browsers that were measured, and what the capture must make of each ---------------

struct BrowserCase {
    const char* name;
    Behaviour b;
    size_t pageSize;
};

std::ostream& operator<<(std::ostream& os, const BrowserCase& c) {
    return os << c.name;
}

Behaviour Chromium(Millis tab, Millis ready, Millis load, Millis latency) {
    Behaviour b;
    b.sourceTabDelay = tab;
    b.readyDelay = ready;
    b.loadTime = load;
    b.loadSteps = browsermodel::LoadSteps::Chromium;
    b.copyLatency = latency;
    return b;
}
Behaviour Firefox(Millis tab, Millis ready, Millis load) {
    Behaviour b;
    b.firefox = true;
    b.sourceTabDelay = tab;
    b.readyDelay = ready;
    b.loadTime = load;
    b.loadSteps = browsermodel::LoadSteps::Firefox;
    b.copyLatency = 30;
    b.leaveFields = capture::LeaveFields::PageDocument;
    return b;
}

class WholeSource : public CaptureTest, public ::testing::WithParamInterface<BrowserCase> {};

// Each browser is captured whole both by its work (the shells measure it) and, where the work
// cannot be measured, by the copies' text.
TEST_P(WholeSource, IsCapturedExactlyAndItsTabClosed) {
    for (bool work : {true, false}) {
        SCOPED_TRACE(work ? "by the browser's work" : "by the text");
        Reset();
        desk.b = GetParam().b;
        desk.b.workKnown = work;
        Capture(GetParam().pageSize);
        ExpectSafe();
        EXPECT_EQ(desk.finished.at(0), Outcome::Complete);
        EXPECT_TRUE(desk.shown == desk.source)
            << "shown " << desk.shown.size() << " of " << desk.source.size();
        EXPECT_EQ(desk.Count(Shortcut::CloseTab), 1);
        EXPECT_EQ(desk.sourceTabsClosed, 1);
        EXPECT_TRUE(desk.told.empty());
        EXPECT_GE(desk.Count(Shortcut::Copy), 1);
    }
}

Behaviour Instant() {
    return Behaviour{};
}
Behaviour DoubleChange() {
    Behaviour b;
    b.changesPerCopy = 2;
    return b;
}
Behaviour SwitchLags() {
    Behaviour b;
    b.foregroundDelay = 120;
    return b;
}
Behaviour InFront() {
    Behaviour b;
    b.inFrontAtPress = true;
    return b;
}
// In front at the press, gone from the front as Ctrl+U and as the first Ctrl+A were to go.
Behaviour LeavesTheFrontTwice() {
    Behaviour b = Chromium(100, 250, 0, 30);
    b.inFrontAtPress = true;
    b.leavesFrontAtKeys = 2;
    return b;
}
Behaviour PageTextToo() {
    Behaviour b = Chromium(400, 300, 0, 30);
    b.pageText = u"Article\nLine a \u00e9t\u00e9";
    return b;
}

// A page in letters beyond ASCII: Chromium's steps of 1 MiB of UTF-8 fall at about half as
// many UTF-16 units, where the capture reads them.
Behaviour Wide(Behaviour b) {
    b.wideText = true;
    return b;
}

Behaviour FirefoxPageText() {
    Behaviour b = Firefox(600, 250, 0);
    b.pageText = u"Article\nLine a";
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Browsers, WholeSource,
    ::testing::Values(
        BrowserCase{"ready_tab_10KB", Instant(), 10000},
        BrowserCase{"already_in_front", InFront(), 10000},
        BrowserCase{"leaves_the_front_as_keys_go", LeavesTheFrontTwice(), 10000},
        BrowserCase{"two_changes_per_copy", DoubleChange(), 10000},
        BrowserCase{"foreground_switch_lags", SwitchLags(), 10000},
        BrowserCase{"chromium_10KB_keys_lost_early", Chromium(80, 200, 0, 30), 10000},
        BrowserCase{"chromium_100KB", Chromium(150, 250, 400, 40), 100000},
        BrowserCase{"chromium_1MB", Chromium(150, 300, 2600, 600), 1000000},
        BrowserCase{"chromium_3MB_late_copies", Chromium(200, 300, 9000, 3000), 3000000},
        BrowserCase{"firefox_10KB", Firefox(200, 250, 0), 10000},
        BrowserCase{"firefox_1MB_prefixes", Firefox(400, 300, 3300), 1000000},
        BrowserCase{"chromium_3MB_in_letters_beyond_ascii", Wide(Chromium(200, 300, 9000, 3000)),
                    3000000},
        BrowserCase{"firefox_1MB_in_letters_beyond_ascii", Wide(Firefox(400, 300, 3300)), 1000000},
        BrowserCase{"chromium_slow_tab_with_page_text", PageTextToo(), 10000},
        BrowserCase{"firefox_slow_tab_with_page_text", FirefoxPageText(), 10000}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the scenarios every browser double runs ------------------------------------------------

class SharedScenario : public CaptureTest,
                       public ::testing::WithParamInterface<browsermodel::Scenario> {};

TEST_P(SharedScenario, EndsAsTheRowSaysWithNoKeyAmiss) {
    using browsermodel::Result;
    using browsermodel::UserDoes;
    const browsermodel::Scenario& row = GetParam();
    desk.b.sourceTabDelay = row.sourceTabDelay;
    desk.b.readyDelay = row.keysLost;
    desk.b.loadTime = row.loadTime;
    desk.b.loadSteps = row.loadSteps;
    desk.b.copyLatency = row.copyLatency;
    desk.b.changesPerCopy = row.doubleCopy ? 2 : 1;
    desk.b.viewSourceDisabled = row.noViewSource;
    desk.b.foregroundRefused = row.refusesFront;
    desk.b.closesIgnored = row.closesIgnored;
    desk.source = MakePage(row.page == browsermodel::PageKind::Steps ? 2'000'000 : 10'000);
    // The keys the capture sent before the user's move; from then on only those the row
    // allows (none once another tab or window is in front).
    std::optional<size_t> keysAtMove;
    switch (row.user) {
    case UserDoes::Nothing:
        break;
    case UserDoes::BringsAnotherPagesSourceTab:
        desk.At(desk.now + row.userAt, [this, &keysAtMove] {
            keysAtMove = desk.played.size();
            desk.tabs.Open(true, u"127.0.0.1/other.html", desk.now);
        });
        break;
    case UserDoes::PressesAgain:
        desk.At(desk.now + row.userAt, [this] { core.Press(); });
        break;
    case UserDoes::ClosesTheWindowWithTheBrowserBehind:
        desk.At(desk.now + row.userAt, [this, &keysAtMove] {
            keysAtMove = desk.played.size();
            desk.browserInFront = false;
            core.Cancel();
        });
        break;
    }
    core.Press();
    desk.Run(400'000);
    ASSERT_FALSE(core.Running()) << "the capture never ended";

    EXPECT_EQ(desk.keysToOtherWindows, 0) << "a key went to another window";
    EXPECT_EQ(desk.copyKeysToPageTab, 0) << "Ctrl+A, Ctrl+C reached the page tab";
    EXPECT_EQ(desk.pageTabsClosed, 0) << "the user's tab was closed";
    EXPECT_EQ(desk.played.size(), keysAtMove.value_or(desk.played.size()))
        << "a key after the user's move";
    EXPECT_EQ(desk.Count(Shortcut::ViewSource), row.opens);
    EXPECT_EQ(desk.Count(Shortcut::CloseTab), row.closes);
    EXPECT_GE(desk.Count(Shortcut::Copy), row.minPairs);
    EXPECT_LE(desk.Count(Shortcut::Copy), row.maxPairs);
    EXPECT_EQ(desk.Count(Shortcut::SelectAll), desk.Count(Shortcut::Copy));
    EXPECT_TRUE(!row.progress || !desk.progress.empty()) << "no progress shown";
    EXPECT_EQ(int(desk.tabs.size()), row.tabsLeft);
    // A window that closed keeps no state to take back.
    EXPECT_TRUE(!desk.topmost || row.result == Result::Stopped);
    switch (row.result) {
    case Result::Exact:
        EXPECT_TRUE(desk.shown == desk.source)
            << "shown " << desk.shown.size() << " of " << desk.source.size();
        EXPECT_TRUE(desk.told.empty());
        EXPECT_EQ(desk.finished.back(), Outcome::Complete);
        break;
    case Result::NoSourceTab:
    case Result::NothingCopied:
    case Result::NotInFront:
        ASSERT_EQ(desk.told.size(), 1u);
        EXPECT_EQ(desk.told[0], row.result == Result::NoSourceTab     ? capture::kNoSourceTab
                                : row.result == Result::NothingCopied ? capture::kNothingCopied
                                                                      : capture::kNotInFront);
        EXPECT_EQ(desk.shown, u"") << "text shown";
        break;
    case Result::Stopped:
        EXPECT_TRUE(desk.told.empty());
        EXPECT_EQ(desk.shown, u"") << "text shown";
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryDouble, SharedScenario,
                         ::testing::ValuesIn(browsermodel::Scenarios()),
                         [](const auto& info) { return browsermodel::TestName(info.param); });

// --- pages that fooled the page's title and text, decided by the browser's evidence --------

Behaviour KeepsCtrlUWithScriptTitle(bool firefox);

std::u16string WithLineAt(std::u16string page, size_t at, std::u16string_view line) {
    // Puts `line` so that it ends exactly at `at` (a load step), in a script string.
    page.replace(at - line.size(), line.size(), line);
    return page;
}

struct EvidenceCase {
    const char* name;
    Behaviour b;
    std::function<std::u16string()> source;
};

std::ostream& operator<<(std::ostream& os, const EvidenceCase& c) {
    return os << c.name;
}

class WholeByEvidence : public CaptureTest, public ::testing::WithParamInterface<EvidenceCase> {};

TEST_P(WholeByEvidence, IsCapturedExactlyWithoutAWarning) {
    desk.b = GetParam().b;
    desk.source = GetParam().source();
    core.Press();
    desk.Run(400'000);
    ExpectSafe();
    EXPECT_EQ(desk.finished.at(0), Outcome::Complete);
    EXPECT_TRUE(desk.shown == desk.source)
        << "shown " << desk.shown.size() << " of " << desk.source.size();
    EXPECT_TRUE(desk.told.empty());
    EXPECT_EQ(desk.sourceTabsClosed, 1);
    EXPECT_EQ(desk.tabs.size(), 1u);
}

Behaviour ChromiumQueued(Millis load, Millis latency) {
    Behaviour b = Chromium(150, 0, load, latency);
    b.queues = true;
    return b;
}
Behaviour FirefoxWithGap(Millis load, Millis gapAt, Millis gap) {
    Behaviour b = Firefox(300, 250, load);
    b.gaps.at = gapAt;
    b.gaps.length = gap;
    return b;
}
Behaviour ChromiumLateRenderer() {
    // The source tab's process starts 600 ms after the tab, while the page's script keeps
    // the other processes a little busy: the idle before it is no evidence.
    Behaviour b = Chromium(100, 0, 300, 30);
    b.rendererDelay = 600;
    b.scriptPercent = 6;
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, WholeByEvidence,
    ::testing::Values(
        EvidenceCase{"no_end_tag_a_comment_after_it", Chromium(150, 250, 400, 30),
                     [] { return MakePage(100000) + u"<!-- cached 2026-12-21 -->\n"; }},
        EvidenceCase{"no_end_tag_firefox", Firefox(300, 250, 2000),
                     [] { return u"<!DOCTYPE html>\n<p>" + std::u16string(500000, u'x'); }},
        EvidenceCase{
            "text_plain", Chromium(150, 250, 200, 30),
            [] { return std::u16string(u"plain text\n", 11) + std::u16string(40000, u'y'); }},
        EvidenceCase{"json", Firefox(300, 250, 0),
                     [] { return std::u16string(u"{\"items\": [1, 2, 3], \"end\": true}\n"); }},
        // A copy answered at a 1 MiB load step that ends with a line holding "</html>" (a
        // script string) is a prefix, not the page.
        EvidenceCase{
            "end_tag_in_the_text_at_a_load_step", ChromiumQueued(3000, 1200),
            [] { return WithLineAt(MakePage(2'000'000), 1u << 20, u"<script>s='</html>\n"); }},
        // The load pauses, idle, in its middle: a copy made in the pause is a prefix.
        EvidenceCase{"firefox_idle_gap_mid_load", FirefoxWithGap(3000, 1000, 250),
                     [] { return u"<!DOCTYPE html>\n<p>" + std::u16string(1'000'000, u'z'); }},
        EvidenceCase{"chromium_renderer_starts_late", ChromiumLateRenderer(),
                     [] { return u"text without tags " + std::u16string(20000, u'q'); }},
        EvidenceCase{"one_long_line_that_takes_a_minute", Chromium(150, 0, 58000, 1500),
                     [] { return u"<html>" + std::u16string(1'000'000, u'w') + u"</html>"; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureTest, ASmallTextSourceTakesTwoCopies) {
    // Two copies made at idle points that agree, the tab idle after the second: no more.
    desk.b = Chromium(150, 0, 0, 30);
    desk.source = u"plain text";
    core.Press();
    desk.Run();
    EXPECT_EQ(desk.finished.at(0), Outcome::Complete);
    EXPECT_EQ(desk.shown, u"plain text");
    EXPECT_EQ(desk.Count(Shortcut::Copy), 2) << "no copy more than needed";
}

TEST_F(CaptureTest, AServerThatSendsSlowlyIsWaitedFor) {
    // Chromium's source tab reads the page again and idles between the network's reads: a copy
    // made in such a pause is a prefix, whatever the tab does right after it.
    desk.b = Chromium(150, 0, 3000, 400);             // a copy of the part loaded takes a while
    desk.b.loadSteps = browsermodel::LoadSteps::Even; // held by the network, not at its steps
    desk.b.gaps.every = 100;
    desk.b.gaps.length = 250;
    desk.source = u"text of a page " + std::u16string(200000, u's');
    core.Press();
    desk.Run();
    ExpectSafe();
    EXPECT_EQ(desk.finished.at(0), Outcome::Complete);
    EXPECT_TRUE(desk.shown == desk.source)
        << "shown " << desk.shown.size() << " of " << desk.source.size();
}

TEST_F(CaptureTest, ABusyTabIsNotAskedForCopiesWhileItLoads) {
    // Chromium, 5 MB: copies during the load cost it what they copy. One early press, then
    // one once the load is done.
    desk.b = Chromium(150, 0, 12000, 4000);
    Capture(5'000'000);
    ExpectSafe();
    EXPECT_EQ(desk.finished.at(0), Outcome::Complete);
    EXPECT_EQ(desk.shown.size(), desk.source.size());
    EXPECT_LE(desk.Count(Shortcut::Copy), 2);
}

// --- the page's text fields: Firefox takes Ctrl+U there as an edit --------------------------

enum class Kind { Edge, Chromium, Firefox };

struct FieldCase {
    const char* name;
    Kind browser;
    FakeDesk::Focus focus;   // where the focus is at the press
    bool editable = false;   // the focused field is an editable element
    bool keepsCtrlL = false; // the page keeps F6
    Millis paneDelay = 0;    // F6 takes effect this late
    bool fieldSelection = false;
    // Expected: the source captured (else no Ctrl+U and the message), the F6 played.
    bool captured = true;
    int nextPanes = 0;
};

std::ostream& operator<<(std::ostream& os, const FieldCase& c) {
    return os << c.name;
}

class FocusedField : public CaptureTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FocusedField, NoKeyEditsTheFieldAndCtrlUGoesOnlyOnceTheFocusLeftIt) {
    const FieldCase& c = GetParam();
    desk.b = c.browser == Kind::Firefox ? Firefox(300, 200, 200) : Chromium(150, 250, 200, 40);
    if (c.browser == Kind::Chromium)
        desk.b.leaveFields = capture::LeaveFields::AddressBar;
    desk.b.fieldFocused = c.focus == FakeDesk::Focus::Field;
    desk.b.editableField = c.editable;
    desk.b.keepsCtrlL = c.keepsCtrlL;
    desk.b.paneDelay = c.paneDelay;
    desk.b.fieldSelection = c.fieldSelection;
    desk.source = MakePage(20000);
    desk.focus = c.focus;
    core.Press();
    desk.Run();
    EXPECT_FALSE(desk.fieldEdited) << "Ctrl+U reached the field";
    EXPECT_EQ(desk.Count(Shortcut::NextPane), c.nextPanes);
    EXPECT_EQ(desk.Count(Shortcut::AddressBar), c.browser == Kind::Edge ? 0 : 1);
    EXPECT_EQ(desk.keysToOtherWindows, 0);
    EXPECT_EQ(desk.pageTabsClosed, 0);
    EXPECT_FALSE(desk.topmost);
    EXPECT_FALSE(core.Running());
    ASSERT_EQ(desk.finished.size(), 1u);
    if (c.captured) {
        EXPECT_EQ(desk.finished[0], Outcome::Complete);
        EXPECT_TRUE(desk.shown == desk.source);
        EXPECT_TRUE(desk.told.empty());
        EXPECT_EQ(desk.sourceTabsClosed, 1);
        EXPECT_EQ(desk.copyKeysToPageTab, 0) << "Ctrl+A, Ctrl+C reached the page tab";
        auto u = std::find(desk.played.begin(), desk.played.end(), Shortcut::ViewSource);
        ASSERT_NE(u, desk.played.end());
        std::vector<Shortcut> before(desk.played.begin(), u);
        if (c.browser == Kind::Edge) {
            EXPECT_TRUE(before.empty()) << "Ctrl+U is the first key";
        } else {
            // Ctrl+L to the address bar, its address copied (Ctrl+C again when the first
            // reached the page before Ctrl+L had moved the focus), and for Firefox F6 to the
            // page's document.
            ASSERT_GE(before.size(), 2u);
            EXPECT_EQ(before.front(), Shortcut::AddressBar);
            EXPECT_EQ(before.back(),
                      c.browser == Kind::Firefox ? Shortcut::NextPane : Shortcut::Copy);
            // Every Ctrl+C sent before Ctrl+L moved the focus reached the page, and only those;
            // one came after it.
            const Millis barKeyAt = desk.playedAt[0];
            int early = 0, late = 0;
            for (std::size_t i = 0; i < before.size(); ++i)
                if (before[i] == Shortcut::Copy)
                    ++(desk.playedAt[i] < barKeyAt + c.paneDelay ? early : late);
            EXPECT_EQ(desk.probesToPage, early);
            EXPECT_EQ(late, 1);
        }
    } else {
        EXPECT_EQ(desk.Count(Shortcut::ViewSource), 0) << "Ctrl+U without proof";
        EXPECT_EQ(desk.Count(Shortcut::SelectAll), 0);
        EXPECT_EQ(desk.Count(Shortcut::CloseTab), 0);
        EXPECT_EQ(desk.finished[0], Outcome::NothingCopied);
        EXPECT_EQ(desk.told, std::vector<std::u16string>{capture::kFocusInField});
        EXPECT_EQ(desk.shown, u"");
    }
}

TEST_F(CaptureTest, FirefoxAtWorkAsTheFocusKeysGoGetsNoCtrlCInThePage) {
    // Firefox's content process holds the page's keys while it works: Ctrl+L moves the focus
    // only once it is free, and a Ctrl+C sent before that reaches the page. The address bar's
    // Ctrl+C goes once the process has been quiet since Ctrl+L, whatever it did before it.
    const Millis rows[] = {60, 300, 1700};
    for (Millis busy : rows) {
        SCOPED_TRACE(busy);
        Reset();
        desk.b = Firefox(300, 200, 200);
        desk.b.fieldFocused = true;
        desk.b.busyAtFocusKey = busy;
        desk.source = MakePage(20000);
        desk.focus = FakeDesk::Focus::Field;
        core.Press();
        desk.Run();
        EXPECT_EQ(desk.probesToPage, 0) << "a Ctrl+C of the focus keys reached the page";
        EXPECT_FALSE(desk.fieldEdited);
        EXPECT_EQ(desk.Count(Shortcut::AddressBar), 1);
        EXPECT_EQ(desk.Count(Shortcut::NextPane), 1);
        ASSERT_EQ(desk.finished.size(), 1u);
        EXPECT_EQ(desk.finished[0], Outcome::Complete);
        EXPECT_TRUE(desk.shown == desk.source);
        EXPECT_EQ(desk.copyKeysToPageTab, 0);
    }
}

// A busy Firefox can answer the focus keys' Ctrl+C after the capture has given up on them: the
// address bar's copy that lands then is not shown in place of what the text box holds.
TEST_F(CaptureTest, AnAddressBarCopyLandingAfterTheEndIsNotShown) {
    desk.b = Firefox(300, 200, 200);
    desk.b.keepsCtrlL = true; // no proof comes in time
    desk.source = MakePage(20000);
    desk.focus = FakeDesk::Focus::Field;
    core.Press();
    desk.Run();
    ASSERT_FALSE(core.Running());
    EXPECT_EQ(desk.told, std::vector<std::u16string>{capture::kFocusInField});
    desk.CopyAt(desk.now + 100, u"http://127.0.0.1/a.html", FakeDesk::Mark::None);
    desk.Run();
    EXPECT_EQ(desk.shown, u"");
    // Another program's copy afterwards shows as it always has.
    desk.At(desk.now + 100, [this] { desk.OtherProgramCopies(u"notes"); });
    desk.Run();
    EXPECT_EQ(desk.shown, u"notes");
}

using Focus = FakeDesk::Focus;
INSTANTIATE_TEST_SUITE_P(
    Browsers, FocusedField,
    ::testing::Values(
        // Edge (the Windows edition) gets Ctrl+U where the focus is, as it always has.
        FieldCase{"edge_field", Kind::Edge, Focus::Field},
        FieldCase{"chromium_field", Kind::Chromium, Focus::Field},
        FieldCase{"chromium_editable", Kind::Chromium, Focus::Field, true},
        FieldCase{"chromium_document", Kind::Chromium, Focus::Document},
        // The capture before left the focus in the address bar.
        FieldCase{"chromium_address_bar", Kind::Chromium, Focus::AddressBar},
        // A Ctrl+C that reaches the page before Ctrl+L has moved the focus is asked again.
        FieldCase{"chromium_ctrl_l_late", Kind::Chromium, Focus::Field, true, false, 150},
        FieldCase{"chromium_page_keeps_ctrl_l", Kind::Chromium, Focus::Field, true, true, 0, false,
                  false},
        FieldCase{"firefox_field", Kind::Firefox, Focus::Field, false, false, 0, false, true, 1},
        FieldCase{"firefox_editable", Kind::Firefox, Focus::Field, true, false, 0, false, true, 1},
        FieldCase{"firefox_document", Kind::Firefox, Focus::Document, false, false, 0, false, true,
                  1},
        FieldCase{"firefox_address_bar", Kind::Firefox, Focus::AddressBar, false, false, 0, false,
                  true, 1},
        FieldCase{"firefox_ctrl_l_late", Kind::Firefox, Focus::Field, false, false, 150, false,
                  true, 1},
        FieldCase{"firefox_page_keeps_ctrl_l", Kind::Firefox, Focus::Field, false, true, 0, false,
                  false},
        // Ctrl+C copies the field's selection: the page's copy, not the address bar's.
        FieldCase{"firefox_page_keeps_ctrl_l_selection", Kind::Firefox, Focus::Field, false, true,
                  0, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureTest, APressWhileTheFocusIsMovedGoesOnWithoutAnotherCtrlL) {
    // The first Ctrl+L takes effect late (the page's process answers it first): a second one
    // could move the focus back to the address bar after F6. The capture goes on, its keys
    // held while the presses come.
    desk.b = Firefox(300, 200, 200);
    desk.b.fieldFocused = true;
    desk.b.paneDelay = 150;
    desk.source = MakePage(20000);
    desk.focus = FakeDesk::Focus::Field;
    core.Press();
    const Millis second = desk.now + 60;
    desk.At(second, [this] { core.Press(); });
    desk.Run();
    EXPECT_FALSE(desk.fieldEdited);
    EXPECT_EQ(desk.Count(Shortcut::AddressBar), 1);
    EXPECT_EQ(desk.Count(Shortcut::NextPane), 1);
    EXPECT_EQ(desk.Count(Shortcut::ViewSource), 1);
    EXPECT_EQ(std::count_if(desk.playedAt.begin(), desk.playedAt.end(),
                            [&](Millis at) { return at > second && at < second + 250; }),
              0);
    EXPECT_EQ(desk.finished, std::vector<Outcome>{Outcome::Complete});
    EXPECT_TRUE(desk.told.empty());
    EXPECT_TRUE(desk.shown == desk.source);
}

// --- the user's tabs are never touched -------------------------------------------------------

TEST_F(CaptureTest, ACopyFromThePageEndsTheCaptureWithNoFurtherKey) {
    // Firefox: the page keeps Ctrl+U and its script sets a title that looks like a source
    // tab's. The first copy shows the keys reached the page: not one key more.
    desk.b = KeepsCtrlUWithScriptTitle(true);
    desk.b.scriptTitle = u"http://127.0.0.1/a.html";
    desk.b.titleScript = 100;
    Capture();
    EXPECT_EQ(desk.Count(Shortcut::Copy), 2) << "the address bar's and one to the page";
    EXPECT_EQ(desk.Count(Shortcut::CloseTab), 0);
    EXPECT_EQ(desk.pageTabsClosed, 0);
    EXPECT_EQ(desk.finished, std::vector<Outcome>{Outcome::NothingCopied});
    EXPECT_EQ(desk.told.at(0), capture::kNoSourceTab);
    EXPECT_EQ(desk.shown, u"");
}

TEST_F(CaptureTest, ACtrlF4NotTakenIsSentOnceMore) {
    struct Row {
        int ignored;
        int closes;
        size_t tabsLeft;
    } rows[] = {{0, 1, 1}, {1, 2, 1}, {5, 2, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.ignored);
        Reset();
        desk.b = Chromium(150, 250, 0, 30);
        desk.b.closesIgnored = r.ignored;
        Capture();
        EXPECT_EQ(desk.finished.at(0), Outcome::Complete);
        EXPECT_EQ(desk.shown, desk.source);
        EXPECT_EQ(desk.Count(Shortcut::CloseTab), r.closes) << "only while provably its own";
        EXPECT_EQ(desk.tabs.size(), r.tabsLeft);
        EXPECT_EQ(desk.pageTabsClosed, 0);
    }
}

TEST_F(CaptureTest, ASecondPressWhoseCtrlF4IsLostClosesTheTabOnceMoreAndStartsAgain) {
    // Edge under Wine: the press comes as the source tab shows, before its process is seen,
    // and the browser misses the Ctrl+F4; the process shows up while the close is awaited.
    desk.b = Chromium(150, 250, 0, 30);
    desk.b.rendererDelay = 100;
    desk.b.closesIgnored = 1;
    desk.source = MakePage(5000);
    core.Press();
    desk.At(desk.now + 160, [this] { core.Press(); });
    desk.Run();
    EXPECT_EQ(desk.Count(Shortcut::ViewSource), 2);
    EXPECT_EQ(desk.sourceTabsClosed, 2);
    EXPECT_EQ(desk.tabs.size(), 1u) << "a source tab was left open";
    EXPECT_EQ(desk.pageTabsClosed, 0);
    EXPECT_EQ(desk.finished, (std::vector<Outcome>{Outcome::Cancelled, Outcome::Complete}));
    EXPECT_EQ(desk.shown, desk.source);
}

TEST_F(CaptureTest, AUsersOwnSourceTabWithTheSameTitleGetsNoCtrlF4) {
    // The user had the page's source open in a tab of their own, right of the page: once the
    // capture's source tab is closed, theirs comes forward with the very same title.
    for (bool firefox : {false, true}) {
        SCOPED_TRACE(firefox ? "Firefox" : "Chromium");
        Reset();
        desk.b = firefox ? Firefox(200, 250, 0) : Chromium(150, 250, 0, 30);
        desk.Family();
        desk.tabs.Open(true, FakeDesk::kAddress, desk.now - 60000);
        desk.tabs.Activate(0);
        desk.tabs.closeForgetsOpener = true; // the user went to the page tab since
        Capture();
        EXPECT_EQ(desk.finished.at(0), Outcome::Complete);
        EXPECT_EQ(desk.shown, desk.source);
        EXPECT_EQ(desk.Count(Shortcut::CloseTab), 1);
        EXPECT_EQ(desk.sourceTabsClosed, 1);
        EXPECT_EQ(desk.tabs.size(), 2u) << "the user's own source tab was closed";
    }
}

TEST_F(CaptureTest, NoCtrlF4OnceTheSourceTabIsNoLongerInFront) {
    // Copies come but none is whole; the user goes back to the page tab before the capture
    // gives up.
    desk.b = Firefox(100, 0, 100'000'000);
    desk.b.stuckAt = 62;
    desk.source = MakePage(20000);
    core.Press();
    desk.At(desk.now + 3000, [this] { desk.tabs.Activate(0); });
    desk.Run(400'000);
    EXPECT_FALSE(core.Running());
    EXPECT_GE(desk.Count(Shortcut::Copy), 1);
    EXPECT_EQ(desk.Count(Shortcut::CloseTab), 0);
    EXPECT_EQ(desk.pageTabsClosed, 0);
}

// The user brings a source tab of their own, of another page, to the front while the capture
// copies: it is a source tab, but not the capture's, and gets no key (no Ctrl+A, Ctrl+C, and
// above all no Ctrl+F4); the capture ends saying what it has.
TEST_F(CaptureTest, AnotherSourceTabInFrontGetsNoCtrlF4) {
    for (bool firefox : {false, true}) {
        Reset();
        desk.b = firefox ? Firefox(100, 0, 100'000'000) : Chromium(100, 0, 100'000'000, 30);
        desk.b.stuckAt = 62;
        desk.source = MakePage(20000);
        core.Press();
        int copiesBefore = 0;
        desk.At(desk.now + 3000, [this, &copiesBefore] {
            copiesBefore = desk.Count(Shortcut::Copy);
            desk.tabs.Open(true, u"127.0.0.1/other.html", desk.now);
        });
        desk.Run(400'000);
        EXPECT_FALSE(core.Running());
        EXPECT_EQ(desk.Count(Shortcut::CloseTab), 0) << (firefox ? "Firefox" : "Chromium");
        EXPECT_EQ(desk.Count(Shortcut::Copy), copiesBefore) << "a copy was asked of the user's tab";
        ASSERT_EQ(desk.tabs.size(), 3u) << "a tab was closed";
        EXPECT_EQ(desk.tabs.tabs().back().address, u"127.0.0.1/other.html");
        EXPECT_EQ(desk.pageTabsClosed, 0);
    }
}

TEST_F(CaptureTest, ACopyLandingWhileTheSourceTabIsNotInFrontIsNotTaken) {
    // The copy was asked for in the source tab, but the user switched to the page tab before
    // it landed: nothing proves which tab it holds.
    desk.b = Chromium(100, 0, 0, 400);
    desk.source = MakePage(1000);
    core.Press();
    desk.At(desk.now + 500, [this] { desk.tabs.Activate(0); });
    desk.Run();
    EXPECT_EQ(desk.Count(Shortcut::Copy), 1);
    EXPECT_EQ(desk.finished.at(0), Outcome::NothingCopied);
    EXPECT_EQ(desk.shown, u"");
    EXPECT_EQ(desk.Count(Shortcut::CloseTab), 0);
}

// A loading Chromium source tab answers presses in turn, and each copy holds its load up
// (measured at 2 MB: five presses before the first answer, then five answers 1.3 s apart, all
// of the same prefix): the equal copies of queued presses are no proof, the capture goes on
// until the document's end.
TEST_F(CaptureTest, ASourceTabThatAnswersPressesInTurnIsCapturedWhole) {
    struct Case {
        const char* name;
        Millis load, latency;
        size_t size;
    } cases[] = {
        {"1 MB", 2500, 600, 1'000'000},
        {"2 MB", 1700, 1300, 2'000'000},
        {"5 MB", 4000, 3000, 5'000'000},
    };
    for (const Case& c : cases)
        for (bool work : {true, false}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(work ? "by the browser's work" : "by the text");
            Reset();
            desk.b = Chromium(150, 0, c.load, c.latency);
            desk.b.queues = true;
            desk.b.workKnown = work;
            Capture(c.size);
            ExpectSafe();
            EXPECT_EQ(desk.finished.at(0), Outcome::Complete);
            EXPECT_TRUE(desk.shown == desk.source)
                << "shown " << desk.shown.size() << " of " << desk.source.size();
        }
}

// A copy that takes long (Firefox at 10 MB: tens of seconds) is asked for again after twice
// that time, but never so late that the capture gives up first. The tab takes no key for its
// first 5 s, so the first copy answers a late press and takes long against the time so far.
TEST_F(CaptureTest, ASlowCopyIsAskedForAgainBeforeTheCaptureGivesUp) {
    for (Millis latency : {6000, 15000, 20000})
        for (bool work : {true, false}) {
            SCOPED_TRACE(latency);
            SCOPED_TRACE(work ? "by the browser's work" : "by the text");
            Reset();
            desk.b = Firefox(400, 5000, 45000);
            desk.b.copyLatency = latency;
            desk.b.workKnown = work;
            Capture(10'000'000);
            ExpectSafe();
            EXPECT_EQ(desk.finished.at(0), Outcome::Complete);
            EXPECT_TRUE(desk.shown == desk.source)
                << "shown " << desk.shown.size() << " of " << desk.source.size();
        }
}

TEST_F(CaptureTest, ChromiumTenMegabytesHeldAtALoadStepIsWaitedFor) {
    // A 10 MB source sits at 1 MiB steps for tens of seconds; the capture must not give up
    // on a step, nor take it for the page.
    for (bool work : {true, false}) {
        SCOPED_TRACE(work ? "by the browser's work" : "by the text");
        Reset();
        desk.b = Chromium(200, 300, 40000, 8000);
        desk.b.workKnown = work;
        Capture(10'000'000);
        ExpectSafe();
        EXPECT_EQ(desk.finished.at(0), Outcome::Complete);
        EXPECT_EQ(desk.shown.size(), desk.source.size());
        // Copies spread out as the load goes on: no flood of presses.
        EXPECT_LT(desk.Count(Shortcut::Copy), work ? 4 : 25);
    }
}

TEST_F(CaptureTest, ABrowserTooBusyToAnswerAPressIsWaitedForBeforeGivingUp) {
    // Firefox, 2 MB: the source grows for a while, then the tab answers no key for seconds
    // while it loads the rest. Giving up right after an unanswered press would flag a prefix.
    for (bool work : {true, false}) {
        SCOPED_TRACE(work ? "by the browser's work" : "by the text");
        Reset();
        desk.b = Firefox(100, 0, 16000);
        desk.b.copyLatency = 1700;
        desk.b.deafFrom = 9000;
        desk.b.deafUntil = 15000;
        desk.b.workKnown = work;
        Capture(2'000'000);
        ExpectSafe();
        EXPECT_EQ(desk.finished.at(0), Outcome::Complete);
        EXPECT_EQ(desk.shown.size(), desk.source.size());
    }
}

TEST_F(CaptureTest, FirstCopyWaitsAtLeastTheFixedPauseAfterViewSource) {
    desk.b = Instant();
    desk.source = MakePage(1000);
    Millis pressed = desk.now;
    core.Press();
    Millis viewSourceAt = -1, firstCopyAt = -1;
    while (core.Running() && desk.now < pressed + 10000) {
        size_t before = desk.played.size();
        desk.Run(1);
        for (size_t i = before; i < desk.played.size(); ++i) {
            if (desk.played[i] == Shortcut::ViewSource)
                viewSourceAt = desk.now;
            if (desk.played[i] == Shortcut::SelectAll && firstCopyAt < 0)
                firstCopyAt = desk.now;
        }
    }
    ASSERT_GE(viewSourceAt, 0);
    ASSERT_GE(firstCopyAt, 0);
    EXPECT_GE(firstCopyAt - viewSourceAt, 100);
    EXPECT_EQ(desk.finished.at(0), Outcome::Complete);
}

// --- ends without the whole source -----------------------------------------------------------

TEST_F(CaptureTest, NoBrowserTellsTheUserAndEndsTopmost) {
    desk.browserRunning = false;
    desk.shown = u"Memo1";
    Capture();
    EXPECT_TRUE(desk.played.empty());
    EXPECT_EQ(desk.shown, u"");
    EXPECT_EQ(desk.clears, 1);
    EXPECT_FALSE(desk.topmost);
    ASSERT_EQ(desk.told.size(), 1u);
    EXPECT_EQ(desk.told[0], capture::kNoBrowser);
    EXPECT_EQ(desk.finished, std::vector<Outcome>{Outcome::NothingCopied});
}

struct FailureCase {
    const char* name;
    Behaviour b;
    const char16_t* message;
    int closes;
};

std::ostream& operator<<(std::ostream& os, const FailureCase& c) {
    return os << c.name;
}

class Failure : public CaptureTest, public ::testing::WithParamInterface<FailureCase> {};

// The capture says why, and closes only the source tab it opened (none when there was none).
TEST_P(Failure, SaysWhyAndClosesOnlyItsOwnSourceTab) {
    desk.b = GetParam().b;
    Capture();
    EXPECT_EQ(desk.keysToOtherWindows, 0);
    EXPECT_EQ(desk.pageTabsClosed, 0);
    EXPECT_EQ(desk.Count(Shortcut::CloseTab), GetParam().closes);
    EXPECT_EQ(desk.sourceTabsClosed, GetParam().closes);
    EXPECT_EQ(desk.tabs.size(), 1u) << "a source tab was left open";
    EXPECT_EQ(desk.copyKeysToPageTab, 0);
    EXPECT_FALSE(desk.topmost);
    EXPECT_FALSE(core.Running());
    EXPECT_EQ(desk.shown, u"");
    ASSERT_EQ(desk.told.size(), 1u);
    EXPECT_EQ(desk.told[0], GetParam().message);
    EXPECT_EQ(desk.finished, std::vector<Outcome>{Outcome::NothingCopied});
}

Behaviour ViewSourceDisabled() {
    Behaviour b;
    b.viewSourceDisabled = true;
    b.pageText = u"Article";
    return b;
}
Behaviour Refused() {
    Behaviour b;
    b.foregroundRefused = true;
    return b;
}
// Comes to the front, and leaves it again whenever a shortcut is to go.
Behaviour LeavesTheFrontAtEveryKey() {
    Behaviour b;
    b.leavesFrontAtKeys = 1'000'000;
    return b;
}
Behaviour NeverReady() {
    Behaviour b;
    b.readyDelay = 1'000'000;
    return b;
}
Behaviour NeverReadyByText() {
    Behaviour b = NeverReady();
    b.workKnown = false;
    return b;
}
// A page whose title changes by script (a clock) and that keeps Ctrl+U from working, its
// rendered text an HTML snippet: measured in Firefox, it was taken for the source tab.
Behaviour KeepsCtrlUWithScriptTitle(bool firefox) {
    Behaviour b = firefox ? Firefox(200, 250, 0) : Chromium(200, 250, 0, 30);
    b.viewSourceDisabled = true;
    b.titleScript = 700;
    b.pageText = u"<html><body>An example</body></html>";
    return b;
}
// Copies without the browser's marks prove nothing.
Behaviour Unmarked() {
    Behaviour b = Chromium(100, 250, 0, 30);
    b.unmarked = true;
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Browsers, Failure,
    ::testing::Values(
        FailureCase{"view_source_never_opens", ViewSourceDisabled(), capture::kNoSourceTab, 0},
        FailureCase{"browser_never_comes_forward", Refused(), capture::kNotInFront, 0},
        FailureCase{"browser_leaves_the_front_at_every_key", LeavesTheFrontAtEveryKey(),
                    capture::kNotInFront, 0},
        FailureCase{"copies_never_come", NeverReady(), capture::kNothingCopied, 1},
        FailureCase{"copies_never_come_by_text", NeverReadyByText(), capture::kNothingCopied, 1},
        FailureCase{"page_keeps_ctrl_u_title_changes", KeepsCtrlUWithScriptTitle(false),
                    capture::kNoSourceTab, 0},
        FailureCase{"firefox_page_keeps_ctrl_u_title_changes", KeepsCtrlUWithScriptTitle(true),
                    capture::kNoSourceTab, 0},
        FailureCase{"unmarked_copies", Unmarked(), capture::kNothingCopied, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureTest, WithoutTheWorkACopyThatNeverReachesTheEndIsShownAsMaybeIncomplete) {
    // The page ends without </html> and the browser's work is not known: stable copies are no
    // proof, so the user is told.
    desk.b = Instant();
    desk.b.workKnown = false;
    desk.source = u"<html><body>" + std::u16string(5000, u'x') + u"<!-- end -->";
    core.Press();
    desk.Run();
    ExpectSafe();
    EXPECT_EQ(desk.finished.at(0), Outcome::MaybeIncomplete);
    EXPECT_EQ(desk.shown, desk.source);
    EXPECT_EQ(desk.Count(Shortcut::CloseTab), 1);
    ASSERT_EQ(desk.told.size(), 1u);
    EXPECT_EQ(desk.told[0], capture::MaybeIncompleteMessage(desk.source.size()));
}

TEST_F(CaptureTest, WithoutTheWorkACopyAtALoadStepOfUtf8IsWaitedForAMinute) {
    // Chromium counts its 1 MiB load steps in UTF-8: a prefix of 1 MiB of it, in fewer
    // UTF-16 units, waits as long as any load step before the capture gives up on it. A step
    // that a character straddles holds a few bytes less (the character waits for the next).
    struct Row {
        const char* name;
        std::u16string head; // the ASCII before the letters of two bytes
        size_t bytes;        // the step's UTF-8
    } rows[] = {{"exactly 1 MiB", u"<html>", 1u << 20},
                {"a byte short of 1 MiB", u"<html>x", (1u << 20) - 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Reset();
        desk.b = Chromium(100, 0, 0, 30);
        desk.b.workKnown = false;
        desk.source = r.head + std::u16string(600000, u'\u00e9') + u"</html>";
        desk.b.stuckAt = r.head.size() + ((1u << 20) - r.head.size()) / 2;
        Millis pressed = desk.now;
        core.Press();
        desk.Run();
        EXPECT_EQ(desk.finished.at(0), Outcome::MaybeIncomplete);
        EXPECT_EQ(capture::Utf8Length(desk.shown), r.bytes);
        EXPECT_GE(desk.now - pressed, 60000);
    }
}

TEST_F(CaptureTest, ABrowserStuckOnAPrefixEndsWithTheLongestCopyFlagged) {
    // Every copy holds the same 62-unit prefix, as Firefox's often did: by the text, while the
    // tab is idle; by the work, while it stays busy (it never finishes its load).
    for (bool work : {true, false}) {
        SCOPED_TRACE(work ? "by the browser's work" : "by the text");
        Reset();
        desk.b = Firefox(100, 0, work ? 100'000'000 : 0);
        desk.b.workKnown = work;
        desk.source = MakePage(200000);
        desk.b.stuckAt = 62;
        core.Press();
        desk.Run(400'000);
        ExpectSafe();
        EXPECT_EQ(desk.finished.at(0), Outcome::MaybeIncomplete);
        EXPECT_EQ(desk.source.compare(0, desk.shown.size(), desk.shown), 0) << "not a prefix";
        EXPECT_EQ(desk.shown.size(), 62u);
        EXPECT_EQ(desk.told.at(0), capture::MaybeIncompleteMessage(desk.shown.size()));
        EXPECT_EQ(desk.sourceTabsClosed, 1);
    }
}

TEST_F(CaptureTest, PageTextAloneIsNeverTakenForTheSource) {
    desk.b = Instant();
    desk.b.readyDelay = 1'000'000;
    desk.b.pageText = u"Article text";
    // The keys land on the page tab: the tab title is the page's.
    desk.b.viewSourceDisabled = true;
    Capture();
    EXPECT_NE(desk.shown, u"Article text");
    EXPECT_EQ(desk.Count(Shortcut::CloseTab), 0);
    EXPECT_EQ(desk.copyKeysToPageTab, 0);
}

// --- the text as the source view shows it ---------------------------------------------------

// A page with no-break spaces in its text, an attribute, a comment and a script.
std::u16string NoBreakPage() {
    return u"<!DOCTYPE html>\n<html><body title=\"a\u00A0b\">\n<p>10\u00A0km</p>"
           u"<!--\u00A0-->\n<script>s = \"\u00A0\";</script>\n</body></html>\n";
}

// The plain text of a source-view copy has every no-break space as a space; the copy's markup
// gives them back, read once, for the copy that is shown.
TEST_F(CaptureTest, NoBreakSpacesComeBackFromTheCopysMarkup) {
    for (Behaviour b : {Chromium(100, 0, 200, 30), Firefox(300, 0, 200)}) {
        Reset();
        desk.b = b;
        desk.source = NoBreakPage();
        core.Press();
        desk.Run();
        ExpectSafe();
        EXPECT_EQ(desk.finished.at(0), Outcome::Complete);
        EXPECT_EQ(desk.shown, desk.source) << (b.firefox ? "Firefox" : "Chromium");
        EXPECT_EQ(desk.markupReads, 1);
    }
}

// Without the markup the plain text is all there is: it is shown, as it always was.
TEST_F(CaptureTest, WithoutTheMarkupThePlainTextIsShown) {
    desk.b = Chromium(100, 0, 200, 30);
    desk.b.noMarkup = true;
    desk.source = NoBreakPage();
    core.Press();
    desk.Run();
    ExpectSafe();
    EXPECT_EQ(desk.finished.at(0), Outcome::Complete);
    EXPECT_EQ(desk.shown, browsermodel::PlainTextOfCopy(desk.source));
}

// Chromium's source view repeats a reference that its load cut. One at a load step is its own
// doing and is taken out; one anywhere else may be the page's text and is named, never called
// complete. Firefox's view makes no such repeats: the same text there is the page's.
TEST_F(CaptureTest, ARepeatedReferenceIsTakenOutAtALoadStepAndNamedElsewhere) {
    const std::u16string head = u"<!DOCTYPE html>\n<html><body>\n<script>\n";
    std::u16string atStep = head;
    atStep += std::u16string(capture::kLoadStep - 2 - atStep.size(), u'x') + u"&llt;";
    const std::u16string page = head + u"s = \"&ltlt;\";\n</script></body></html>\n";
    struct {
        const char* name;
        Behaviour b;
        std::u16string source, shown;
        Outcome outcome;
    } cases[] = {
        {"Chromium, at a step", Chromium(100, 0, 200, 30), atStep + u"\n</script></body></html>\n",
         head + std::u16string(capture::kLoadStep - 2 - head.size(), u'x') +
             u"&lt;\n</script></body></html>\n",
         Outcome::Complete},
        {"Chromium, off a step", Chromium(100, 0, 200, 30), page, page, Outcome::MaybeAltered},
        {"Firefox", Firefox(300, 0, 200), page, page, Outcome::Complete},
    };
    for (const auto& c : cases) {
        Reset();
        desk.b = c.b;
        desk.source = c.source;
        core.Press();
        desk.Run();
        ExpectSafe();
        EXPECT_EQ(desk.finished.at(0), c.outcome) << c.name;
        EXPECT_TRUE(desk.shown == c.shown) << c.name;
        if (c.outcome == Outcome::MaybeAltered) {
            ASSERT_EQ(desk.told.size(), 1u) << c.name;
            EXPECT_EQ(desk.told[0], capture::MaybeAlteredMessage({4})) << c.name;
        } else {
            EXPECT_TRUE(desk.told.empty()) << c.name;
        }
    }
}

TEST_F(CaptureTest, TheBrowserClosedDuringTheCaptureEndsIt) {
    desk.b = Chromium(100, 1'000'000, 0, 30);
    desk.source = MakePage(1000);
    core.Press();
    desk.At(desk.now + 1500, [this] { desk.windowGone = true; });
    desk.Run();
    EXPECT_FALSE(core.Running());
    EXPECT_EQ(desk.told.at(0), capture::kBrowserClosed);
    EXPECT_FALSE(desk.topmost);
}

// --- the user, other programs, and the window -----------------------------------------------

TEST_F(CaptureTest, OtherProgramsCopiesShowAndCloseNoTab) {
    desk.b = Chromium(200, 300, 0, 30);
    desk.source = MakePage(5000);
    desk.OtherProgramCopies(u"before any press");
    EXPECT_EQ(desk.shown, u"before any press");
    core.Press();
    desk.At(desk.now + 100, [this] { desk.OtherProgramCopies(u"during the capture"); });
    desk.Run(150);
    EXPECT_EQ(desk.shown, u"during the capture");
    EXPECT_TRUE(desk.topmost) << "the capture goes on";
    desk.Run();
    EXPECT_EQ(desk.shown, desk.source);
    EXPECT_EQ(desk.finished, std::vector<Outcome>{Outcome::Complete});
    desk.OtherProgramCopies(u"after");
    EXPECT_EQ(desk.shown, u"after");
    EXPECT_EQ(desk.Count(Shortcut::CloseTab), 1);
}

TEST_F(CaptureTest, AnotherProgramsCopyTakesTheFrontOnlyWhereThePortRaisesForIt) {
    // Windows brings the window forward with every copy it shows; on Linux the user's next
    // keys after a copy in an editor stay in the editor. A capture's end comes forward on both.
    struct Row {
        const char* name;
        bool raises;
    } rows[] = {{"raising for other copies (Windows)", true}, {"not raising (Linux)", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Reset();
        desk.raisesForOtherCopies = r.raises;
        desk.b = Chromium(150, 250, 0, 30);
        desk.browserInFront = true; // the editor the user copied in is the browser here
        desk.OtherProgramCopies(u"copied in an editor");
        EXPECT_EQ(desk.shown, u"copied in an editor");
        EXPECT_EQ(desk.ownWindowRaises, r.raises ? 1 : 0);
        EXPECT_EQ(desk.browserInFront, !r.raises) << "the front moved";
        EXPECT_FALSE(desk.topmost);
        Capture(5000);
        ExpectSafe();
        EXPECT_EQ(desk.ownWindowRaises, r.raises ? 2 : 1) << "the capture's end comes forward";
        EXPECT_EQ(desk.shown, desk.source);
    }
}

TEST_F(CaptureTest, AHeldClipboardEndsThePressBeforeAnythingElse) {
    desk.clipboardHeld = true;
    desk.source = MakePage(1000);
    EXPECT_THROW(core.Press(), std::runtime_error);
    EXPECT_FALSE(core.Running());
    EXPECT_EQ(desk.shown, u"Memo1");
    EXPECT_FALSE(desk.topmost);
    EXPECT_TRUE(desk.played.empty());
}

TEST_F(CaptureTest, APressBurstClosesOnlyTabsItOpenedAndEndsExact) {
    // Edge under Wine: the closed source tab's process is gone before its title is; the next
    // capture's source tab has that very title.
    for (Millis lag : {0, 120}) {
        SCOPED_TRACE(lag);
        Reset();
        desk.b = Chromium(150, 250, 600, 40);
        desk.b.titleLag = lag;
        desk.source = MakePage(50000);
        const Millis first = desk.now, last = first + 19 * 50;
        for (int i = 0; i < 20; ++i)
            desk.At(first + i * 50, [this] { core.Press(); });
        desk.Run();
        // While the user clicks our window, no key is in flight that could reach it.
        EXPECT_EQ(std::count_if(desk.playedAt.begin(), desk.playedAt.end(),
                                [&](Millis at) { return at >= first + 50 && at < last + 250; }),
                  0);
        EXPECT_EQ(desk.keysToOtherWindows, 0);
        EXPECT_EQ(desk.pageTabsClosed, 0);
        EXPECT_LE(desk.Count(Shortcut::CloseTab), desk.Count(Shortcut::ViewSource));
        EXPECT_EQ(desk.tabs.size(), 1u) << "a source tab was left open";
        EXPECT_EQ(desk.shown, desk.source);
        EXPECT_FALSE(desk.topmost);
        EXPECT_EQ(desk.finished.back(), Outcome::Complete);
    }
}

TEST_F(CaptureTest, PressesInAnyOrderEachEndInAWholeCaptureOfTheirOwnSourceTab) {
    // A second press at every step of a capture, or one right after its end, and five in a
    // row: each new capture opens its own source tab, gets it whole and closes it. Firefox
    // tearing down a large source tab hands the page's tab the keys only a while after its
    // title shows it (a Ctrl+U sent then was lost, and the capture said after 15 s that the
    // browser had not opened the source).
    struct Row {
        const char* name;
        bool firefox;
        std::optional<Shortcut> after; // further presses come so long after this key
        std::vector<Millis> delays;
        int captures; // the presses after the end of the capture before included
    } rows[] = {
        {"Firefox, during WaitSource", true, Shortcut::ViewSource, {50}, 2},
        {"Firefox, during Copying", true, Shortcut::Copy, {10}, 2},
        {"Firefox, during CloseSource", true, Shortcut::Copy, {10, 100}, 2},
        {"Firefox, during Settle", true, Shortcut::CloseTab, {20}, 2},
        {"Firefox, during ConfirmClose", true, Shortcut::CloseTab, {80}, 2},
        {"Firefox, right after the end", true, std::nullopt, {}, 2},
        {"Firefox, five in a row", true, std::nullopt, {}, 5},
        {"Chromium, during Copying", false, Shortcut::Copy, {10}, 2},
        {"Chromium, during ConfirmClose", false, Shortcut::CloseTab, {80}, 2},
        {"Chromium, five in a row", false, std::nullopt, {}, 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Reset();
        desk.b = r.firefox ? Firefox(200, 250, 1500) : Chromium(150, 250, 1500, 300);
        desk.b.switchLag = r.firefox ? 150 : 0;
        desk.b.teardown = r.firefox ? 1700 : 0;
        desk.source = MakePage(200000);
        bool pressed = false, viewSourceSent = false;
        desk.onPlay = [&](Shortcut s) {
            // Firefox's capture copies the address bar's address before Ctrl+U: the keys of
            // the source tab are those after it.
            viewSourceSent = viewSourceSent || s == Shortcut::ViewSource;
            if (r.after && s == *r.after && viewSourceSent && !std::exchange(pressed, true))
                for (Millis d : r.delays)
                    desk.At(desk.now + d, [&] { core.Press(); });
        };
        int presses = r.after ? 2 : 1;
        core.Press();
        desk.Run();
        for (; presses < r.captures; ++presses) {
            core.Press(); // as soon as the capture before has ended
            desk.Run();
        }
        ASSERT_EQ(presses, r.captures);
        EXPECT_EQ(desk.keysLostInSwitch, 0) << "a key went out before the page's tab had them";
        EXPECT_EQ(desk.Count(Shortcut::ViewSource), presses) << "one Ctrl+U a capture";
        EXPECT_EQ(desk.sourceTabsOpened, presses);
        EXPECT_EQ(desk.sourceTabsClosed, presses);
        EXPECT_EQ(desk.tabs.size(), 1u) << "a source tab was left open";
        EXPECT_EQ(desk.keysToOtherWindows, 0);
        EXPECT_EQ(desk.copyKeysToPageTab, 0);
        EXPECT_EQ(desk.pageTabsClosed, 0);
        ASSERT_FALSE(desk.finished.empty());
        EXPECT_EQ(desk.finished.back(), Outcome::Complete);
        EXPECT_TRUE(desk.shown == desk.source)
            << "shown " << desk.shown.size() << " of " << desk.source.size();
        EXPECT_TRUE(desk.told.empty()) << (desk.told.empty() ? "" : "told something");
        EXPECT_FALSE(desk.topmost);
    }
}

TEST_F(CaptureTest, ProgressShowsInALongCaptureAndIsTakenBackAtTheEnd) {
    desk.b = Chromium(150, 300, 2600, 600);
    Capture(1000000);
    ASSERT_GE(desk.progress.size(), 2u);
    EXPECT_EQ(desk.progress.front(), capture::LoadingProgress());
    EXPECT_EQ(desk.progress.back(), u"");
}

TEST_F(CaptureTest, ClosingTheWindowClosesItsSourceTabAndStopsTheCapture) {
    struct Row {
        const char* when;
        Millis at;
        int closes;
        bool browserBehind = false; // another window came forward before the close
    } rows[] = {{"before the source tab showed", 100, 0},
                {"while copying", 200, 1},
                {"while copying, the browser behind another window", 200, 0, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.when);
        Reset();
        desk.b = Chromium(150, 300, 0, 30);
        desk.source = MakePage(1000);
        core.Press();
        desk.Run(r.at);
        ASSERT_TRUE(core.Running());
        size_t keys = desk.played.size();
        if (r.browserBehind)
            desk.browserInFront = false;
        core.Cancel();
        desk.Run();
        EXPECT_FALSE(core.Running());
        EXPECT_EQ(desk.played.size(), keys + size_t(r.closes));
        EXPECT_EQ(desk.sourceTabsClosed, r.closes);
        EXPECT_EQ(desk.pageTabsClosed, 0);
    }
}

TEST_F(CaptureTest, AUserSwitchingTabsGetsNoKeys) {
    // The source tab opens, then the user goes back to the page tab before the copy.
    desk.b = Chromium(100, 0, 0, 30);
    desk.source = MakePage(1000);
    core.Press();
    desk.At(desk.now + 150, [this] { desk.tabs.Activate(0); });
    desk.Run();
    EXPECT_EQ(desk.Count(Shortcut::Copy), 0);
    EXPECT_EQ(desk.Count(Shortcut::CloseTab), 0);
    EXPECT_EQ(desk.pageTabsClosed, 0);
    EXPECT_FALSE(core.Running());
}

// --- the rules -------------------------------------------------------------------------------

TEST(Rules, ASetThatDoesNotFitTogetherIsRefused) {
    struct Row {
        const char* name;
        std::function<void(capture::Rules&)> change;
        const char* named; // what the refusal names; nothing: the rules fit
    } rows[] = {
        {"the defaults", [](capture::Rules&) {}, nullptr},
        {"a faster title poll", [](capture::Rules& r) { r.titlePoll = 5; }, nullptr},
        {"the title polled no sooner than the source tab's limit",
         [](capture::Rules& r) { r.titlePoll = r.sourceTabLimit; }, "titlePoll"},
        {"the foreground given up before it is looked at",
         [](capture::Rules& r) { r.foregroundLimit = r.foregroundPoll; }, "foregroundPoll"},
        {"a copy gap's cap below its minimum",
         [](capture::Rules& r) { r.copyGapCap = r.copyGapMin - 1; }, "copyGapMin"},
        {"the shortest stall longer than the longest",
         [](capture::Rules& r) { r.stallMin = r.stallMax + 1; }, "stallMin"},
        {"a work poll longer than the quiet it measures",
         [](capture::Rules& r) { r.workPoll = r.idleBeforePress + 1; }, "idleBeforePress"},
        {"a work poll of 0", [](capture::Rules& r) { r.workPoll = 0; }, "0 ms"},
        {"a load step's slack as large as the step",
         [](capture::Rules& r) { r.loadStepSlack = r.loadStepBytes; }, "loadStepSlack"},
        {"no Ctrl+F4 at all", [](capture::Rules& r) { r.closeTries = 0; }, "closeTries"},
        {"a gap that shrinks", [](capture::Rules& r) { r.silenceGapGrowth = 0; }, "factor"},
        {"more than a whole core", [](capture::Rules& r) { r.idlePercent = 101; }, "percent"},
        {"whole copies agreeing no more often than confirmed ones",
         [](capture::Rules& r) { r.idleCopiesWhole = r.idleCopiesToConfirm; }, "idleCopies"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        capture::Rules rules;
        r.change(rules);
        const std::optional<std::string_view> misfit = rules.Misfit();
        FakeDesk desk;
        if (!r.named) {
            EXPECT_EQ(misfit, std::nullopt);
            EXPECT_NO_THROW(capture::Capture(desk, rules));
            continue;
        }
        ASSERT_TRUE(misfit.has_value());
        EXPECT_NE(misfit->find(r.named), std::string_view::npos) << *misfit;
        EXPECT_THROW(capture::Capture(desk, rules), std::invalid_argument);
    }
}

// --- what a copy's text says ---------------------------------------------------------------

TEST(SourceText, TellsSourceFromTextAndWholeFromPrefix) {
    struct Row {
        std::u16string_view text;
        bool source, whole;
    } rows[] = {
        {u"<!DOCTYPE html><html></html>", true, true},
        {u"\uFEFF  \n<html>\n</HTML>\r\n  ", true, true},
        {u"<html></html >\n", true, true},
        {u"<html><body>", true, false},
        {u"<html></htm", true, false},
        {u"<html></html><!-- after -->", true, false},
        {u"Article text </html>", false, true},
        {u"", false, false},
        {u"html>", false, false},
    };
    for (const Row& r : rows) {
        std::string shown(r.text.begin(), r.text.end());
        EXPECT_EQ(capture::LooksLikeSource(r.text), r.source) << shown;
        EXPECT_EQ(capture::EndsDocument(r.text), r.whole) << shown;
    }
}

// The marks the browsers put on a copy, as measured (Chromium 156 and Firefox ESR 153 on X11;
// Edge's "HTML Format" on Windows names the address too).
TEST(CopyMarks, TellTheSourceTabFromThePage) {
    using capture::CopyOrigin;
    const std::string cellStyle = "font-family: monospace; font-size: medium; white-space: pre;";
    struct Row {
        const char* what;
        capture::CopyMarks marks;
        CopyOrigin origin;
    } rows[] = {
        {"Chromium, source tab",
         {u"http://h/a.html", R"(<table style="x"><tbody><tr><td class="line-content">)"},
         CopyOrigin::SourceTab},
        {"Chromium, one-line HTML source",
         {u"http://h/a.html", R"(<span class="html-doctype" style="font-family: monospace">)"},
         CopyOrigin::SourceTab},
        {"Chromium, one-line text source",
         {u"http://h/a.json", "<span style=\"color: black; " + cellStyle + "\">{\"a\":1}</span>"},
         CopyOrigin::SourceTab},
        {"Chromium, page of text",
         {u"http://h/a.txt", "<pre style=\"color: black; white-space: pre;\">"},
         CopyOrigin::PageTab},
        {"Chromium, HTML page",
         {u"http://h/a.html", R"(<p class="a" style="font-family: Times">x</p>)"},
         CopyOrigin::PageTab},
        {"a page's span that is not monospaced",
         {u"", "<span style=\"white-space: pre;\">x</span><code style=\"font-family: monospace\">"},
         CopyOrigin::PageTab},
        {"Firefox, source tab's context",
         {u"", R"(<html><body id="viewsource" style="tab-size: 4"></body></html>)"},
         CopyOrigin::SourceTab},
        {"Firefox, page's context", {u"", "<html><body></body></html>"}, CopyOrigin::PageTab},
        {"Edge, source tab", {u"view-source:http://h/a.html", "<span>"}, CopyOrigin::SourceTab},
        {"Edge, page", {u"http://h/a.html", "<p>x</p>"}, CopyOrigin::PageTab},
        {"no marks at all", {u"", ""}, CopyOrigin::Unmarked},
    };
    for (const Row& r : rows)
        EXPECT_EQ(capture::OriginOf(r.marks), r.origin) << r.what;
}

TEST(Messages, NumbersAreGroupedByThousands) {
    EXPECT_EQ(capture::GroupedNumber(0), u"0");
    EXPECT_EQ(capture::GroupedNumber(999), u"999");
    EXPECT_EQ(capture::GroupedNumber(1000), u"1,000");
    EXPECT_EQ(capture::GroupedNumber(1048576), u"1,048,576");
    EXPECT_EQ(capture::MaybeIncompleteMessage(1048576),
              u"The page source may be incomplete: 1,048,576 characters were copied, but the "
              u"copy does not reach the end of the document.");
}

} // namespace
