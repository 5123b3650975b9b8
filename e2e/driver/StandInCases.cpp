// The stand-in browser itself, without SourceCapture: the driver types the capture's keys into
// it and checks that each behaviour it was told to show is what it shows (the product's cases
// are only as good as the stand-in's likeness to a browser).
#include "Cases.h"

#include "CaseKit.h"
#include "Clipboard.h"
#include "ProcessTree.h"
#include "Text.h"
#include "Wait.h"

#include <optional>

namespace e2e {
namespace {

constexpr wchar_t kArticleTitle[] = L"Winter Sourdough: Field Notes from a Cold Kitchen";
// Used both as a count of UTF-8 bytes (IsFirstMiB) and as a count of wchar_t units, when a size in
// characters is turned into milliseconds of work.
constexpr size_t kMiB = 1024 * 1024;
// Long enough for a key typed now to have been taken in by the idle stand-in.
constexpr DWORD kSettleMs = 100;

// Ctrl and one key, pressed and released, to the foreground window.
void TypeCtrl(BYTE key) {
    // Zeroed so that the fields not set below hold 0; a time of 0 lets the system stamp each event
    // itself.
    INPUT keys[4]{};
    // Each row is a virtual key and its flags. Ctrl goes down first and up last, so the key is
    // pressed and released while Ctrl is held. Letter keys have the code of their capital letter,
    // which is why callers can pass 'U' or 'A' directly.
    const WORD sequence[4][2] = {
        {VK_CONTROL, 0}, {key, 0}, {key, KEYEVENTF_KEYUP}, {VK_CONTROL, KEYEVENTF_KEYUP}};
    for (int i = 0; i < 4; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = sequence[i][0];
        keys[i].ki.dwFlags = sequence[i][1];
    }
    // A single call puts the four events into the input stream as one run, so other keyboard or
    // mouse input cannot fall between Ctrl and the key.
    SendInput(4, keys, sizeof(INPUT));
}

class StandIn {
public:
    StandIn(CaseContext& c, const Config& config, const std::wstring& page, const std::string& log,
            std::vector<std::wstring> behaviour)
        : c_(c), browser_(config.browser, [&] {
              // The options are built inside the initialiser because browser_ is constructed from
              // them; the case's switches have to be in place before that.
              BrowserOptions options = OptionsFor(config, page, log);
              options.behaviour = std::move(behaviour);
              return options;
          }()) {
        c.Require(MakeForeground(browser_.Window()), "the stand-in did not come to the front");
    }

    const Browser& Get() const { return browser_; }

    // Types Ctrl+key and waits until the stand-in has taken all four key messages.
    void Type(BYTE key) {
        // Read before the keys are sent; read afterwards, it could already include some of them
        // and the wait for four more would never be met.
        const int before = browser_.KeyEventCount();
        TypeCtrl(key);
        // Ctrl down, key down, key up and Ctrl up make four. The test is for exact equality, so a
        // stray key event from elsewhere during the wait also makes it fail.
        c_.Require(WaitUntil([&] { return browser_.KeyEventCount() == before + 4; }, 5000),
                   "the stand-in did not take Ctrl+" + KeyName(key));
    }
    // Ctrl+A, Ctrl+C; the clipboard's text once it changes within `ms`, or nothing.
    std::optional<std::wstring> Copy(DWORD ms = 1000) {
        // Taken before either key, so a copy that lands while Type is still waiting is seen too.
        // The number changes with each new clipboard content, which shows a second copy even when
        // its text equals the first.
        const DWORD sequence = GetClipboardSequenceNumber();
        Type('A');
        Type('C');
        // The time allowed starts once Ctrl+C has been taken in, not at the first key.
        if (!WaitUntil([&] { return GetClipboardSequenceNumber() != sequence; }, ms))
            return std::nullopt;
        return ClipboardText();
    }
    std::wstring Title() const { return browser_.Title(); }

private:
    CaseContext& c_;
    Browser browser_;
};

// The source view's row of a line with the line's text, as the stand-in writes it (Chromium's
// form, browsermodel/SourceView: one "line-content" cell a line, & < > escaped).
std::string SourceRow(const std::string& escapedLine) {
    return "<tr><td class=\"line-content\">" + escapedLine + "</td></tr>";
}

// The "HTML Format" on the clipboard: a sound header naming `sourceUrl`, and a fragment that
// contains `within` (or, for a page copy, holds none of the source view's marks).
void ExpectHtmlFlavour(CaseContext& c, const std::string& what, const std::string& sourceUrl,
                       const std::string& within, bool sourceView) {
    const HtmlFlavour html = ParseHtmlFlavour(ClipboardHtml());
    c.Expect(html.problem.empty(), what + ": the HTML Format is not sound: " + html.problem);
    c.Expect(html.version == "0.9", what + ": HTML Format version " + html.version);
    c.Expect(html.sourceUrl == sourceUrl, what + ": SourceURL " + html.sourceUrl);
    c.Expect(html.fragment.find(within) != std::string::npos,
             what + ": the fragment lacks " + within.substr(0, 120) + "; it begins " +
                 html.fragment.substr(0, 200));
    // This is the class that SourceRow puts on a line's text cell. Its presence must equal
    // `sourceView`, so the check catches both a source copy without the markup and a page copy
    // with it.
    const bool marked = html.fragment.find("class=\"line-content\"") != std::string::npos;
    c.Expect(marked == sourceView,
             what + (sourceView ? ": no source view markup"
                                : ": the source view's markup on a page copy"));
}

// CPU ms that process `pid` uses over `ms` of waiting; nothing when it cannot be read.
std::optional<unsigned long long> CpuOver(DWORD pid, DWORD ms) {
    // The figure is a difference of two readings, so the process's earlier work, its start-up
    // included, does not count unless it falls within the wait.
    const auto before = ProcessCpuMs(pid);
    PumpFor(ms);
    const auto after = ProcessCpuMs(pid);
    // Either reading may fail, for instance when the process ends during the wait; callers must
    // test the result before using it.
    if (!before || !after)
        return std::nullopt;
    return *after - *before;
}

std::string Ms(const std::optional<unsigned long long>& ms) {
    return ms ? std::to_string(*ms) + " ms" : "unreadable";
}

std::string Show(const std::optional<std::wstring>& copy) {
    // Keeps a missing copy apart from an empty one in the failure messages: the first reads "no
    // copy", the second starts with "0 chars".
    return copy ? std::to_string(copy->size()) + " chars " + Printable(*copy) : "no copy";
}

// A prefix of the source cut at Chromium's first load step: as many whole characters as fit
// in 1 MiB of UTF-8.
bool IsFirstMiB(const std::optional<std::wstring>& copy, const std::wstring& source) {
    // The size test comes first and turns away the whole source, so only a true prefix goes on to
    // the byte count.
    if (!copy || copy->size() >= source.size() || source.compare(0, copy->size(), *copy) != 0)
        return false;
    // The cut is made in bytes, while the strings are counted in UTF-16 units, so the copy is
    // converted back before it is measured.
    const size_t bytes = ToUtf8(*copy).size();
    // A character takes at most 4 bytes in UTF-8, so a full cut ends less than 4 bytes short of
    // the limit. 1,048,573 bytes pass, since a 4-byte character would no longer fit; 1,048,572
    // fail, since any next character would have fitted.
    return bytes <= kMiB && bytes + 4 > kMiB;
}

void Defaults(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    const std::wstring& page = config.pages.front();
    const std::wstring source = PageSource(page);
    StandIn s(c, config, page, "stand-in defaults", {});
    const std::wstring pageTitle = std::wstring(kArticleTitle) + L" - Microsoft Edge";
    c.Expect(s.Title() == pageTitle, "page tab title " + Printable(s.Title(), 100));
    s.Type('U');
    c.Expect(s.Get().TabCount() == 2, "Ctrl+U opened no tab at once");
    c.Expect(s.Title() == L"view-source:localhost/" + FileName(page) + L" - Microsoft Edge",
             "source tab title " + Printable(s.Title(), 100));
    c.Expect(s.Get().SourceReady(), "the source is not ready at once");
    const auto copy = s.Copy();
    c.Expect(copy == source, "the copy is " + Show(copy));
    const std::string address = "localhost/" + ToUtf8(FileName(page));
    ExpectHtmlFlavour(c, "the source copy", "view-source:http://" + address,
                      SourceRow("&lt;!DOCTYPE html&gt;") + SourceRow("&lt;html lang=\"en\"&gt;"),
                      true);
    s.Type('U');
    c.Expect(s.Get().TabCount() == 2, "Ctrl+U on the source tab opened another");
    s.Type(VK_F4);
    c.Expect(s.Get().TabCount() == 1 && s.Title() == pageTitle,
             "after Ctrl+F4: " + std::to_string(s.Get().TabCount()) + " tabs, title " +
                 Printable(s.Title(), 100));
    // Ctrl+A, Ctrl+C on the page copy its rendered text, as a browser's do.
    const auto text = s.Copy();
    c.Expect(text && text->rfind(kArticleTitle, 0) == 0, "the page tab's copy is " + Show(text));
    ExpectHtmlFlavour(c, "the page copy", "http://" + address, "<h1>", false);
    s.Type(VK_F4);
    c.Expect(s.Get().TabCount() == 0 && !s.Get().PageTabOpen() && s.Get().ActiveTab() == -1,
             "Ctrl+F4 on the last tab left " + std::to_string(s.Get().TabCount()) + " tabs");
    c.Expect(s.Title() == L"New tab - Microsoft Edge", "title with no tab " + Printable(s.Title()));
}

// Follows one source tab through three stages: not open yet, open but losing keys, and ready. The
// two 200 ms copies have to fall inside the first two stages, which last about 400 ms each.
void SlowAndLosingKeys(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    const std::wstring& page = config.pages.front();
    const std::wstring source = PageSource(page);
    StandIn s(c, config, page, "stand-in slow",
              {L"--source-delay", L"400", L"--keys-lost", L"400"});
    const std::wstring pageTitle = s.Title();
    // Taken before Ctrl+U, so the time measured covers at least the whole delay.
    const DWORD start = GetTickCount();
    s.Type('U');
    // The tab that is still to come shows as one pending item, while the tab count and the title
    // stay those of the page.
    c.Expect(s.Get().TabCount() == 1 && s.Get().PendingCount() == 1 && s.Title() == pageTitle,
             "the source tab did not wait: " + std::to_string(s.Get().TabCount()) + " tabs");
    // Keys before the tab opens reach the page tab, which is busy: nothing is copied.
    const auto early = s.Copy(200);
    c.Expect(!early, "keys before the source tab opened copied " + Show(early));
    c.Require(WaitUntil([&] { return s.Get().TabCount() == 2; }, 2000), "no source tab opened");
    const DWORD opened = GetTickCount() - start;
    // 20 ms under the delay asked for, since GetTickCount moves in steps of roughly 10 to 16 ms.
    c.Expect(opened >= 380, "the source tab opened after " + std::to_string(opened) + " ms");
    c.Expect(s.Title().rfind(L"view-source:", 0) == 0, "title " + Printable(s.Title(), 100));
    const auto lost = s.Copy(200);
    c.Expect(!lost, "keys while the source tab was not ready copied " + Show(lost));
    c.Require(WaitUntil([&] { return s.Get().SourceReady(); }, 2000), "the source never got ready");
    const auto copy = s.Copy();
    c.Expect(copy == source, "the copy once ready is " + Show(copy));
}

// The early keys of SlowAndLosingKeys again, but here the page tab answers them with a given text.
// Copy follows Ctrl+U without a pause because its keys must arrive within the 300 ms before the
// source tab opens.
void PageText(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    const std::wstring& page = config.pages.front();
    StandIn s(c, config, page, "stand-in page text",
              {L"--source-delay", L"300", L"--page-text-as", L"The page as text"});
    s.Type('U');
    const auto copy = s.Copy();
    c.Expect(copy == L"The page as text", "keys before the source tab copied " + Show(copy));
}

void NeverOpens(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    const std::wstring& page = config.pages.front();
    StandIn s(c, config, page, "stand-in no view-source", {L"--no-view-source"});
    const std::wstring title = s.Title();
    s.Type('U');
    PumpFor(kSettleMs);
    // A pending count of 0 tells a tab that will never open from one that is only late, which
    // would show as 1 here.
    c.Expect(s.Get().TabCount() == 1 && s.Get().PendingCount() == 0 && s.Title() == title,
             "Ctrl+U opened a tab");
}

void Steps(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    c.Require(!config.stepPage.empty(), "no --step-page");
    const std::wstring source = PageSource(config.stepPage);
    // More than 1 Mi characters is also more than 1 MiB of UTF-8, since each takes at least one
    // byte, so the first load step is bound to be a proper prefix of the source.
    c.Require(source.size() > kMiB && source.size() < 2 * kMiB, "the step page is not 1 to 2 Mi");
    {
        StandIn s(c, config, config.stepPage, "stand-in chromium steps",
                  {L"--load-steps", L"chromium", L"--load-time", L"4000"});
        s.Type('U');
        const auto none = s.Copy(200);
        c.Expect(!none, "a copy before the first MiB held " + Show(none));
        // The first MiB of 2 MB arrives at 2.1 s of the 4 s.
        PumpFor(2300);
        // The empty copy above used up its 200 ms, so with the 2300 ms this one is typed at about
        // 2.5 s: after the first MiB has arrived and well before the load ends at 4 s.
        const auto first = s.Copy();
        c.Expect(IsFirstMiB(first, source), "the copy at 2.6 s is " + Show(first));
        c.Require(WaitUntil([&] { return s.Get().SourceReady(); }, 10000), "never loaded");
        const auto whole = s.Copy();
        c.Expect(whole == source, "the copy once loaded is " + Show(whole));
    }
    {
        StandIn s(c, config, config.stepPage, "stand-in firefox steps",
                  {L"--firefox", L"--firefox-title-ms", L"300", L"--load-steps", L"firefox",
                   L"--load-time", L"6000"});
        // The space after \x2014 also ends the escape; a hex digit in its place would be read as
        // part of the character's code.
        c.Expect(s.Title() == L"Large page \x2014 Mozilla Firefox",
                 "title " + Printable(s.Title()));
        s.Type('U');
        // The new tab opens with the bare browser name and takes on its address only after the 300
        // ms of --firefox-title-ms, so this has to be read straight after Ctrl+U.
        c.Expect(s.Title() == L"Mozilla Firefox", "the new tab's title " + Printable(s.Title()));
        const auto first = s.Copy();
        // The first step is tiny: under 200 characters, a prefix of the source, and ending with
        // the close of a tag.
        c.Expect(first && first->size() < 200 && source.compare(0, first->size(), *first) == 0 &&
                     first->back() == L'>',
                 "the first copy is " + Show(first));
        c.Expect(
            WaitUntil(
                [&] { return s.Title() == L"http://localhost/step.html \x2014 Mozilla Firefox"; },
                2000),
            "the source tab's title " + Printable(s.Title(), 100));
        PumpFor(700);
        const auto later = s.Copy();
        // Between the two copies the load must have moved on without finishing, so this one has to
        // be longer than the first, shorter than the source and still a prefix of it.
        c.Expect(later && first && later->size() > first->size() && later->size() < source.size() &&
                     source.compare(0, later->size(), *later) == 0,
                 "the copy at 1 s is " + Show(later));
        c.Require(WaitUntil([&] { return s.Get().SourceReady(); }, 10000), "never loaded");
        const auto whole = s.Copy();
        c.Expect(whole == source, "the copy once loaded is " + Show(whole));
    }
    {
        StandIn s(c, config, config.stepPage, "stand-in stalls",
                  {L"--load-steps", L"chromium", L"--load-time", L"300", L"--load-stalls"});
        s.Type('U');
        // Twice the load time, so a load that did not stall would be complete and the copy would
        // be the whole source, which IsFirstMiB rejects.
        PumpFor(600);
        const auto copy = s.Copy();
        c.Expect(IsFirstMiB(copy, source), "a stalled load copied " + Show(copy));
        c.Expect(!s.Get().SourceReady(), "a stalled load is ready");
    }
}

// A source tab's renderer: a child process of the stand-in that works (one core) while the
// source loads and while a copy is made, the copy pausing the load; idle otherwise; gone with
// its tab.
void RendererWork(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    c.Require(!config.stepPage.empty(), "no --step-page");
    const std::wstring source = PageSource(config.stepPage);
    constexpr DWORD kLoadMs = 3000;
    constexpr DWORD kCopyMsPerMiB = 1500;
    StandIn s(c, config, config.stepPage, "stand-in renderer",
              {L"--load-steps", L"firefox", L"--load-time", std::to_wstring(kLoadMs),
               L"--copy-latency-per-mib", std::to_wstring(kCopyMsPerMiB)});
    c.Expect(s.Get().RendererCount() == 0, "a renderer runs before any source tab");
    DWORD start = GetTickCount();
    s.Type('U');
    const DWORD renderer = s.Get().RendererOfTab(1);
    c.Require(renderer != 0 && s.Get().RendererCount() == 1, "the source tab has no renderer");
    c.Expect(ParentProcessOf(renderer) == s.Get().ProcessId(),
             "the renderer's parent is process " + std::to_string(ParentProcessOf(renderer)) +
                 ", not the stand-in " + std::to_string(s.Get().ProcessId()));
    c.Expect(s.Get().RendererWorking(), "the renderer is not told to work while loading");
    // Past the process's own start-up, a second of loading: well above what the capture takes
    // for idle (a tenth of a core and a tick of the accounting in each 100 ms), though the
    // machine be busy with other work (with 30 busy loops on 15 cores it got 190 to 230 ms).
    PumpFor(300);
    const auto loading = CpuOver(renderer, 1000);
    c.Expect(loading && *loading >= 150,
             "the renderer used " + Ms(loading) + " of CPU in 1 s of loading");
    c.Require(WaitUntil([&] { return s.Get().SourceReady(); }, 5000), "never loaded");
    const DWORD loaded = GetTickCount() - start;
    c.Expect(loaded >= kLoadMs - 50, "loaded after " + std::to_string(loaded) + " ms");
    PumpFor(100);
    c.Expect(!s.Get().RendererWorking(), "the renderer works once the source has loaded");
    const auto idle = CpuOver(renderer, 500);
    c.Expect(idle && *idle <= 50, "the idle renderer used " + Ms(idle) + " in 500 ms");

    // A whole copy is the renderer's work for as long as it takes.
    const DWORD copyStart = GetTickCount();
    const auto whole = s.Copy(10000);
    const DWORD copyMs = GetTickCount() - copyStart;
    const DWORD copyWork = static_cast<DWORD>(kCopyMsPerMiB * source.size() / kMiB);
    c.Expect(whole == source, "the whole copy is " + Show(whole));
    c.Expect(copyMs + 50 >= copyWork, "the copy landed after " + std::to_string(copyMs) +
                                          " ms, its work is " + std::to_string(copyWork) + " ms");

    // Its tab closed, the renderer ends.
    s.Type(VK_F4);
    c.Expect(WaitForProcessEnd(renderer, 5000), "the renderer outlived its tab");
    c.Expect(s.Get().RendererCount() == 0, "renderers left after the tab closed");

    // A copy while loading pauses the load by its work; a new tab has a new renderer.
    start = GetTickCount();
    s.Type('U');
    const DWORD second = s.Get().RendererOfTab(1);
    c.Expect(second != 0 && second != renderer, "the second source tab has no renderer of its own");
    PumpFor(400);
    const DWORD sequence = GetClipboardSequenceNumber();
    s.Type('A');
    s.Type('C');
    c.Require(WaitUntil([&] { return GetClipboardSequenceNumber() != sequence; }, 5000),
              "no copy while loading");
    const std::wstring early = ClipboardText();
    const DWORD pause = static_cast<DWORD>(kCopyMsPerMiB * early.size() / kMiB);
    c.Expect(!early.empty() && early.size() < source.size(),
             "the early copy has " + std::to_string(early.size()) + " chars");
    c.Require(WaitUntil([&] { return s.Get().SourceReady(); }, 10000), "never loaded");
    const DWORD paused = GetTickCount() - start;
    c.Expect(paused + 50 >= kLoadMs + pause, "loaded after " + std::to_string(paused) +
                                                 " ms with a copy of " + std::to_string(pause) +
                                                 " ms during the load of " +
                                                 std::to_string(kLoadMs) + " ms");
}

// A page's single long line loads and copies slowly (--line-cost-per-mib) where the same
// bytes on many lines (the step page) do not.
void LongLine(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    c.Require(!config.longLinePage.empty(), "no --long-line-page");
    const std::wstring source = PageSource(config.longLinePage);
    StandIn s(c, config, config.longLinePage, "stand-in long line",
              {L"--line-cost-per-mib", L"3000"});
    const DWORD start = GetTickCount();
    s.Type('U');
    c.Expect(!s.Get().SourceReady() && s.Get().RendererWorking(), "the long line is ready at once");
    // Worked out in double because the product would overflow a 32-bit size_t from about 1.4
    // million characters on. Half a MiB gives 1500 ms.
    const DWORD expected = static_cast<DWORD>(3000.0 * static_cast<double>(source.size()) / kMiB);
    // The limit grows with the page, so a longer line gets more time and the 10 s are pure margin.
    c.Require(WaitUntil([&] { return s.Get().SourceReady(); }, expected + 10000), "never loaded");
    const DWORD loaded = GetTickCount() - start;
    c.Expect(loaded + 50 >= expected, "the long line loaded in " + std::to_string(loaded) + " ms");
    // A copy of the long line costs time as well, so it gets the same allowance as the load
    // instead of the default second.
    const auto copy = s.Copy(expected + 10000);
    c.Expect(copy == source, "the copy is " + Show(copy));
}

// Pages and tabs that keep keys: the page's script retitles it and keeps Ctrl+U; a source
// tab that ignores its first Ctrl+F4; a focus that stays in the page tab after the source tab
// showed; a text/plain source.
void KeptKeys(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    const std::wstring& page = config.pages.front();
    {
        StandIn s(c, config, page, "stand-in title script",
                  {L"--title-every", L"100", L"--page-keeps-ctrl-u"});
        const std::wstring first = s.Title();
        c.Expect(WaitUntil([&] { return s.Title() != first; }, 2000),
                 "the title never changed: " + Printable(first, 100));
        c.Expect(s.Title().rfind(L"(", 0) == 0 &&
                     s.Title().find(kArticleTitle) != std::wstring::npos,
                 "the changed title is " + Printable(s.Title(), 100));
        s.Type('U');
        PumpFor(kSettleMs);
        c.Expect(s.Get().TabCount() == 1 && s.Get().PendingCount() == 0,
                 "Ctrl+U on a page that keeps it opened a tab");
    }
    {
        StandIn s(c, config, page, "stand-in close ignored", {L"--close-ignored", L"1"});
        s.Type('U');
        s.Type(VK_F4);
        c.Expect(s.Get().TabCount() == 2, "the first Ctrl+F4 closed the source tab");
        s.Type(VK_F4);
        c.Expect(s.Get().TabCount() == 1 && s.Get().PageTabOpen(),
                 "the second Ctrl+F4 left " + std::to_string(s.Get().TabCount()) + " tabs");
    }
    {
        StandIn s(c, config, page, "stand-in focus late", {L"--focus-late", L"3000"});
        s.Type('U');
        c.Expect(s.Title().rfind(L"view-source:", 0) == 0, "title " + Printable(s.Title(), 100));
        c.Expect(!s.Get().SourceReady(), "the source is ready with the focus in the page tab");
        const auto copy = s.Copy();
        c.Expect(copy && copy->rfind(kArticleTitle, 0) == 0, "the copy is " + Show(copy));
        ExpectHtmlFlavour(c, "the copy with the focus in the page",
                          "http://localhost/" + ToUtf8(FileName(page)), "<h1>", false);
        s.Type(VK_F4);
        c.Expect(!s.Get().PageTabOpen() && s.Get().TabCount() == 1,
                 "Ctrl+F4 with the focus in the page did not close the page tab");
    }
    // Tabs as Edge's: a source tab opens after its opener and closing it brings the opener
    // back, unless the opener is forgotten; then the tab after it comes forward.
    for (const bool forgets : {false, true}) {
        StandIn s(c, config, page, forgets ? "stand-in tabs forget" : "stand-in tabs",
                  forgets ? std::vector<std::wstring>{L"--close-forgets-opener"}
                          : std::vector<std::wstring>{});
        s.Type('U');
        c.Require(s.Get().ActivateTab(0), "no page tab to bring forward");
        s.Type('U');
        c.Expect(s.Get().TabCount() == 3 && s.Get().ActiveTab() == 1,
                 "the second source tab is tab " + std::to_string(s.Get().ActiveTab()) + " of " +
                     std::to_string(s.Get().TabCount()));
        s.Type(VK_F4);
        const int expected = forgets ? 1 : 0; // the first source tab, or the page tab
        c.Expect(s.Get().TabCount() == 2 && s.Get().ActiveTab() == expected,
                 std::string(forgets ? "forgetting" : "remembering") +
                     " the opener, Ctrl+F4 left tab " + std::to_string(s.Get().ActiveTab()) +
                     " of " + std::to_string(s.Get().TabCount()) + " in front");
    }
    {
        c.Require(!config.plainPage.empty(), "no --plain-page");
        const std::wstring text = PageSource(config.plainPage);
        StandIn s(c, config, config.plainPage, "stand-in plain", {L"--not-html"});
        const std::wstring name = FileName(config.plainPage);
        c.Expect(s.Title() == name + L" - Microsoft Edge", "title " + Printable(s.Title(), 100));
        s.Type('U');
        const auto copy = s.Copy();
        c.Expect(copy == text, "the source copy is " + Show(copy));
        ExpectHtmlFlavour(c, "the plain source copy",
                          "view-source:http://localhost/" + ToUtf8(name),
                          SourceRow("Release notes, plain text (served as text/plain)"), true);
        s.Type(VK_F4);
        const auto shown = s.Copy();
        c.Expect(shown && WithCrLf(*shown) == WithCrLf(text),
                 "the page tab's copy is " + Show(shown));
        ExpectHtmlFlavour(c, "the plain page copy", "http://localhost/" + ToUtf8(name),
                          "<pre>Release notes", false);
    }
}

void LateCopy(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    const std::wstring& page = config.pages.front();
    const std::wstring source = PageSource(page);
    StandIn s(c, config, page, "stand-in late copy", {L"--copy-latency", L"600"});
    s.Type('U');
    // Started after Ctrl+U, so only the two copy keys and the 600 ms latency are timed.
    const DWORD start = GetTickCount();
    const auto copy = s.Copy(2000);
    const DWORD landed = GetTickCount() - start;
    c.Expect(copy == source, "the late copy is " + Show(copy));
    c.Expect(landed >= 550, "the copy landed after " + std::to_string(landed) + " ms");
    // A copy on its way counts as pending just as a late tab does, so 0 here means the one that
    // landed was the last.
    c.Expect(s.Get().PendingCount() == 0, "a copy is still pending");
}

} // namespace

// The lambdas hold `config` by reference, so the caller's object must outlive the returned cases;
// a temporary passed in would be gone before they run.
std::vector<Case> StandInCases(const Config& config) {
    return {
        {"stand-in: titles, tabs and copies by default",
         [&](CaseContext& c) { Defaults(c, config); }},
        {"stand-in: a late source tab and lost keys",
         [&](CaseContext& c) { SlowAndLosingKeys(c, config); }},
        {"stand-in: keys on the page tab copy its text",
         [&](CaseContext& c) { PageText(c, config); }},
        {"stand-in: a view-source that never opens",
         [&](CaseContext& c) { NeverOpens(c, config); }},
        {"stand-in: sources that load in steps", [&](CaseContext& c) { Steps(c, config); }},
        {"stand-in: a copy that lands late", [&](CaseContext& c) { LateCopy(c, config); }},
        {"stand-in: a source tab's renderer works while it loads and copies",
         [&](CaseContext& c) { RendererWork(c, config); }},
        {"stand-in: a long single line loads slowly", [&](CaseContext& c) { LongLine(c, config); }},
        {"stand-in: pages and tabs that keep keys, a text/plain source",
         [&](CaseContext& c) { KeptKeys(c, config); }},
    };
}

} // namespace e2e
