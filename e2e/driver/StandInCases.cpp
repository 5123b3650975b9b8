// The stand-in browser itself, without SourceCapture: the driver types the capture's keys into
// it and checks that each behaviour it was told to show is what it shows (the product's cases
// are only as good as the stand-in's likeness to a browser).
#include "Cases.h"

#include "CaseKit.h"
#include "Clipboard.h"
#include "Text.h"
#include "Wait.h"

#include <optional>

namespace e2e {
namespace {

constexpr wchar_t kArticleTitle[] = L"Winter Sourdough: Field Notes from a Cold Kitchen";
constexpr size_t kMiB = 1024 * 1024;
// Long enough for a key typed now to have been taken in by the idle stand-in.
constexpr DWORD kSettleMs = 100;

// Ctrl and one key, pressed and released, to the foreground window.
void TypeCtrl(BYTE key) {
    INPUT keys[4]{};
    const WORD sequence[4][2] = {
        {VK_CONTROL, 0}, {key, 0}, {key, KEYEVENTF_KEYUP}, {VK_CONTROL, KEYEVENTF_KEYUP}};
    for (int i = 0; i < 4; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = sequence[i][0];
        keys[i].ki.dwFlags = sequence[i][1];
    }
    SendInput(4, keys, sizeof(INPUT));
}

class StandIn {
public:
    StandIn(CaseContext& c, const Config& config, const std::wstring& page, const std::string& log,
            std::vector<std::wstring> behaviour)
        : c_(c), browser_(config.browser, [&] {
              BrowserOptions options = OptionsFor(config, page, log);
              options.behaviour = std::move(behaviour);
              return options;
          }()) {
        c.Require(MakeForeground(browser_.Window()), "the stand-in did not come to the front");
    }

    const Browser& Get() const { return browser_; }

    // Types Ctrl+key and waits until the stand-in has taken all four key messages.
    void Type(BYTE key) {
        const int before = browser_.KeyEventCount();
        TypeCtrl(key);
        c_.Require(WaitUntil([&] { return browser_.KeyEventCount() == before + 4; }, 5000),
                   "the stand-in did not take Ctrl+" + KeyName(key));
    }
    // Ctrl+A, Ctrl+C; the clipboard's text once it changes within `ms`, or nothing.
    std::optional<std::wstring> Copy(DWORD ms = 1000) {
        const DWORD sequence = GetClipboardSequenceNumber();
        Type('A');
        Type('C');
        if (!WaitUntil([&] { return GetClipboardSequenceNumber() != sequence; }, ms))
            return std::nullopt;
        return ClipboardText();
    }
    std::wstring Title() const { return browser_.Title(); }

private:
    CaseContext& c_;
    Browser browser_;
};

std::string Show(const std::optional<std::wstring>& copy) {
    return copy ? std::to_string(copy->size()) + " chars " + Printable(*copy) : "no copy";
}

// A prefix of the source cut at Chromium's first load step: as many whole characters as fit
// in 1 MiB of UTF-8.
bool IsFirstMiB(const std::optional<std::wstring>& copy, const std::wstring& source) {
    if (!copy || copy->size() >= source.size() || source.compare(0, copy->size(), *copy) != 0)
        return false;
    const size_t bytes = ToUtf8(*copy).size();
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
    s.Type('U');
    c.Expect(s.Get().TabCount() == 2, "Ctrl+U on the source tab opened another");
    s.Type(VK_F4);
    c.Expect(s.Get().TabCount() == 1 && s.Title() == pageTitle,
             "after Ctrl+F4: " + std::to_string(s.Get().TabCount()) + " tabs, title " +
                 Printable(s.Title(), 100));
    // Ctrl+A, Ctrl+C on the page copy its rendered text, as a browser's do.
    const auto text = s.Copy();
    c.Expect(text && text->rfind(kArticleTitle, 0) == 0, "the page tab's copy is " + Show(text));
    s.Type(VK_F4);
    c.Expect(s.Get().TabCount() == 0 && !s.Get().PageTabOpen() && s.Get().ActiveTab() == -1,
             "Ctrl+F4 on the last tab left " + std::to_string(s.Get().TabCount()) + " tabs");
    c.Expect(s.Title() == L"New tab - Microsoft Edge", "title with no tab " + Printable(s.Title()));
}

void SlowAndLosingKeys(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    const std::wstring& page = config.pages.front();
    const std::wstring source = PageSource(page);
    StandIn s(c, config, page, "stand-in slow",
              {L"--source-delay", L"400", L"--keys-lost", L"400"});
    const std::wstring pageTitle = s.Title();
    const DWORD start = GetTickCount();
    s.Type('U');
    c.Expect(s.Get().TabCount() == 1 && s.Get().PendingCount() == 1 && s.Title() == pageTitle,
             "the source tab did not wait: " + std::to_string(s.Get().TabCount()) + " tabs");
    // Keys before the tab opens reach the page tab, which is busy: nothing is copied.
    const auto early = s.Copy(200);
    c.Expect(!early, "keys before the source tab opened copied " + Show(early));
    c.Require(WaitUntil([&] { return s.Get().TabCount() == 2; }, 2000), "no source tab opened");
    const DWORD opened = GetTickCount() - start;
    c.Expect(opened >= 380, "the source tab opened after " + std::to_string(opened) + " ms");
    c.Expect(s.Title().rfind(L"view-source:", 0) == 0, "title " + Printable(s.Title(), 100));
    const auto lost = s.Copy(200);
    c.Expect(!lost, "keys while the source tab was not ready copied " + Show(lost));
    c.Require(WaitUntil([&] { return s.Get().SourceReady(); }, 2000), "the source never got ready");
    const auto copy = s.Copy();
    c.Expect(copy == source, "the copy once ready is " + Show(copy));
}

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
    c.Expect(s.Get().TabCount() == 1 && s.Get().PendingCount() == 0 && s.Title() == title,
             "Ctrl+U opened a tab");
}

void Steps(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    c.Require(!config.stepPage.empty(), "no --step-page");
    const std::wstring source = PageSource(config.stepPage);
    c.Require(source.size() > kMiB && source.size() < 2 * kMiB, "the step page is not 1 to 2 Mi");
    {
        StandIn s(c, config, config.stepPage, "stand-in chromium steps",
                  {L"--load-steps", L"chromium", L"--load-time", L"1600"});
        s.Type('U');
        const auto none = s.Copy(200);
        c.Expect(!none, "a copy before the first MiB held " + Show(none));
        PumpFor(1000);
        const auto first = s.Copy();
        c.Expect(IsFirstMiB(first, source), "the copy at 1 s is " + Show(first));
        c.Require(WaitUntil([&] { return s.Get().SourceReady(); }, 3000), "never loaded");
        const auto whole = s.Copy();
        c.Expect(whole == source, "the copy once loaded is " + Show(whole));
    }
    {
        StandIn s(c, config, config.stepPage, "stand-in firefox steps",
                  {L"--firefox", L"--firefox-title-ms", L"300", L"--load-steps", L"firefox",
                   L"--load-time", L"1500"});
        c.Expect(s.Title() == L"Large page \x2014 Mozilla Firefox",
                 "title " + Printable(s.Title()));
        s.Type('U');
        c.Expect(s.Title() == L"Mozilla Firefox", "the new tab's title " + Printable(s.Title()));
        const auto first = s.Copy();
        c.Expect(first && first->size() < 200 && source.compare(0, first->size(), *first) == 0 &&
                     first->back() == L'>',
                 "the first copy is " + Show(first));
        c.Expect(
            WaitUntil(
                [&] { return s.Title() == L"http://localhost/step.html \x2014 Mozilla Firefox"; },
                2000),
            "the source tab's title " + Printable(s.Title(), 100));
        PumpFor(500);
        const auto later = s.Copy();
        c.Expect(later && first && later->size() > first->size() && later->size() < source.size() &&
                     source.compare(0, later->size(), *later) == 0,
                 "the copy at 0.8 s is " + Show(later));
        c.Require(WaitUntil([&] { return s.Get().SourceReady(); }, 3000), "never loaded");
        const auto whole = s.Copy();
        c.Expect(whole == source, "the copy once loaded is " + Show(whole));
    }
    {
        StandIn s(c, config, config.stepPage, "stand-in stalls",
                  {L"--load-steps", L"chromium", L"--load-time", L"300", L"--load-stalls"});
        s.Type('U');
        PumpFor(600);
        const auto copy = s.Copy();
        c.Expect(IsFirstMiB(copy, source), "a stalled load copied " + Show(copy));
        c.Expect(!s.Get().SourceReady(), "a stalled load is ready");
    }
}

void LateCopy(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    const std::wstring& page = config.pages.front();
    const std::wstring source = PageSource(page);
    StandIn s(c, config, page, "stand-in late copy", {L"--copy-latency", L"600"});
    s.Type('U');
    const DWORD start = GetTickCount();
    const auto copy = s.Copy(2000);
    const DWORD landed = GetTickCount() - start;
    c.Expect(copy == source, "the late copy is " + Show(copy));
    c.Expect(landed >= 550, "the copy landed after " + std::to_string(landed) + " ms");
    c.Expect(s.Get().PendingCount() == 0, "a copy is still pending");
}

} // namespace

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
    };
}

} // namespace e2e
