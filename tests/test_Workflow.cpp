// The whole Windows edition in the simulated desktop against browsers that behave as real ones
// were measured to: each row a browser, a page and what the user must see. Every row also
// checks what must hold for any capture: keys only to the browser, no tab closed that the
// capture did not open, the window not left topmost.
#include "CaptureFixture.h"
#include "app/Unit1.h"
#include "browsermodel/Scenarios.h"
#include "capture/Messages.h"
#include "capture/Rules.h"
#include "vcl/LineBreaks.h"
#include "winapi/sim/browser.h"
#include "winapi/sim/desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <string>

namespace {

using sim::desktop;

std::u16string Page(size_t size) {
    std::u16string s = u"<!DOCTYPE html>\n<html><head><title>Article</title></head><body>\n";
    for (int i = 0; s.size() + 40 < size; ++i)
        s += u"<p>Line " + std::u16string(1, char16_t(u'a' + i % 26)) +
             u" \u00e9t\u00e9 \u4e2d\u6587 text.</p>\n";
    return s + u"</body></html>\n";
}

// A minified page: all of it on one line.
std::u16string OneLine(size_t size) {
    std::u16string s = u"<!DOCTYPE html><html><head><title>Article</title></head><body>";
    while (s.size() + 40 < size)
        s += u"<span class=\"w\">word</span> ";
    return s + u"</body></html>";
}

// Text that view-source shows as it is: no markup anywhere.
std::u16string PlainText(size_t size) {
    std::u16string s;
    for (int i = 0; s.size() < size; ++i)
        s += u"line " + std::u16string(1, char16_t(u'a' + i % 26)) + u" of plain text\n";
    return s;
}

std::u16string Json(size_t size) {
    std::u16string s = u"{\"items\": [";
    while (s.size() < size)
        s += u"{\"id\": 1, \"name\": \"\u00e9t\u00e9 <b>\"}, ";
    return s + u"{}]}\n";
}

// A loading source tab as Chromium's was measured: its renderer works a whole core while the
// source loads and for each copy (about 1.1 s of CPU a MiB), which lands once made.
void LoadsLikeChromium(sim::SimBrowser& b, DWORD loadMs) {
    b.sourceTabDelay = 150;
    b.readyDelay = 300;
    b.loadTime = loadMs;
    b.copyCostPerMiB = 1100;
    b.copyLatency = 40;
}

// A browser whose Ctrl+U opens nothing; Ctrl+A, Ctrl+C copy its page's text.
void OpensNoSourceTab(sim::SimBrowser& b) {
    b.viewSourceDisabled = true;
    b.pageText = u"Article";
}

enum class Expect { Exact, MaybeIncomplete, Message };

struct Row {
    const char* name;
    size_t pageSize;
    std::function<void(sim::SimBrowser&)> arrange;
    Expect expect;
    const char16_t* message = nullptr; // for Expect::Message
    int closes = 1;                    // Ctrl+F4 the browser must receive
    int opens = 1;                     // Ctrl+U the browser must receive
    DWORD within = 0; // the capture ends within this many ms of the press (virtual; 0: any)
};

std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << r.name;
}

class Workflow : public CaptureFixture, public ::testing::WithParamInterface<Row> {};

size_t Count(const sim::SimBrowser& b, const char* shortcut) {
    return static_cast<size_t>(std::count(b.shortcuts.begin(), b.shortcuts.end(), shortcut));
}

TEST_P(Workflow, EndsExactOrSaysSo) {
    const Row& row = GetParam();
    sim::SimBrowser browser(Page(row.pageSize));
    browser.closesLastTab = true; // so that closing the user's tab would show
    sim::OtherProgram sentinel;   // in the Z order below us; must never get a key
    row.arrange(browser);
    Start();
    DWORD pressedAt = desktop().now;
    ASSERT_TRUE(Capture(300000)) << "the capture never ended";
    EXPECT_LE(desktop().now - pressedAt, row.within ? row.within : 300000u);

    EXPECT_TRUE(sentinel.keysDown.empty()) << "a key reached another program";
    // The journal holds the four shortcuts' keys alone, each pressed and released: never
    // Escape, which stops Firefox's source load for good.
    int down = 0;
    for (const sim::Call& key : desktop().KeyEvents()) {
        EXPECT_TRUE(key.vk == VK_CONTROL || key.vk == 'U' || key.vk == 'A' || key.vk == 'C' ||
                    key.vk == VK_F4)
            << sim::Describe(key);
        down += key.flags & KEYEVENTF_KEYUP ? -1 : 1;
    }
    EXPECT_EQ(down, 0) << "a key left down";
    EXPECT_EQ(desktop().OpenProcessHandles(), 0);
    EXPECT_EQ(desktop().OpenSnapshotHandles(), 0);
    EXPECT_EQ(desktop().OpenThreadHandles(), 0);
    EXPECT_EQ(browser.pageTabsClosed, 0) << "the user's tab was closed";
    for (const std::string& key : browser.toPageTab)
        EXPECT_EQ(key, "Ctrl+U") << "a key of the source tab reached the page tab";
    EXPECT_EQ(browser.tabs.size(), 1u) << "a source tab was left open";
    EXPECT_EQ(Count(browser, "Ctrl+U"), static_cast<size_t>(row.opens));
    EXPECT_EQ(Count(browser, "Ctrl+F4"), static_cast<size_t>(row.closes));
    EXPECT_FALSE(Topmost());
    EXPECT_EQ(Form1->Caption(), u"Form1");
    auto& boxes = desktop().messageBoxes;
    switch (row.expect) {
    case Expect::Exact:
        EXPECT_TRUE(MemoText() == vcl::NormalizeLineBreaks(browser.source))
            << "Memo1 holds " << MemoText().size() << " units";
        EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : "a message was shown");
        EXPECT_EQ(browser.tabs.size(), 1u) << "the source tab was left open";
        break;
    case Expect::MaybeIncomplete: {
        std::u16string shown = MemoText();
        std::u16string whole = vcl::NormalizeLineBreaks(browser.source);
        EXPECT_LE(shown.size(), whole.size());
        EXPECT_EQ(whole.compare(0, shown.size(), shown), 0) << "not a prefix of the source";
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(u"may be incomplete"), std::u16string::npos);
        EXPECT_EQ(boxes[0].text.find(u"too busy") != std::u16string::npos, desktop().crowded)
            << "a full machine is not said to be the cause, or said to be when it was not";
        break;
    }
    case Expect::Message:
        // After the box's OK the front is Form1's again, as the user left it.
        EXPECT_TRUE(!desktop().messageBoxLeavesNothingInFront ||
                    GetForegroundWindow() == Form1->Handle())
            << "no window in front after the message box";
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, row.message);
        EXPECT_EQ(MemoText(), u"");
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(MeasuredBrowsers, Workflow,
                         ::testing::
                             Values(
                                 Row{"ready", 10000, [](sim::SimBrowser&) {}, Expect::Exact},
                                 Row{"slow_source_tab", 10000,
                                     [](sim::SimBrowser& b) { b.sourceTabDelay = 240; },
                                     Expect::Exact},
                                 Row{"keys_lost_before_ready", 10000,
                                     [](sim::SimBrowser& b) {
                                         b.sourceTabDelay = 60;
                                         b.readyDelay = 700;
                                     },
                                     Expect::Exact},
                                 Row{"chromium_steps_1MiB", 3000000,
                                     [](sim::SimBrowser& b) {
                                         b.sourceTabDelay = 150;
                                         b.readyDelay = 300;
                                         b.loadTime = 9000;
                                         b.loadSteps = browsermodel::LoadSteps::Chromium;
                                         b.copyLatency = 1500;
                                         b.slowdownPerCopy = 200;
                                     },
                                     Expect::Exact},
                                 Row{"late_copies", 100000,
                                     [](sim::SimBrowser& b) { b.copyLatency = 2500; },
                                     Expect::Exact},
                                 Row{"page_text_on_early_keys", 10000,
                                     [](sim::SimBrowser& b) {
                                         b.sourceTabDelay = 400;
                                         b.pageText = u"Article\nLine a";
                                     },
                                     Expect::Exact},
                                 Row{"foreground_switch_lags", 10000,
                                     [](sim::SimBrowser&) { desktop().foregroundDelay = 150; },
                                     Expect::Exact},
                                 Row{"two_changes_per_copy", 10000,
                                     [](sim::SimBrowser& b) { b.copiesPerCopy = 2; },
                                     Expect::Exact},
                                 Row{"view_source_never_opens", 10000, OpensNoSourceTab,
                                     Expect::Message, capture::kNoSourceTab, 0},
                                 // Wine's box may end without delivering what was posted to us
                                 // as its OK came: Form1 must still leave its topmost state.
                                 Row{"message_box_drops_a_posted_message", 10000,
                                     [](sim::SimBrowser& b) {
                                         OpensNoSourceTab(b);
                                         desktop().messageBoxDropsPosted = true;
                                     },
                                     Expect::Message, capture::kNoSourceTab, 0},
                                 Row{"message_box_leaves_nothing_in_front", 10000,
                                     [](sim::SimBrowser& b) {
                                         OpensNoSourceTab(b);
                                         desktop().messageBoxLeavesNothingInFront = true;
                                     },
                                     Expect::Message, capture::kNoSourceTab, 0},
                                 Row{"foreground_refused", 10000,
                                     [](sim::SimBrowser&) { desktop().foregroundRefused = true; },
                                     Expect::Message, capture::kNotInFront, 0, 0},
                                 // The source tab that never copied is the capture's own, still in
                                 // front: closed.
                                 Row{"copies_never_come", 10000,
                                     [](sim::SimBrowser& b) { b.readyDelay = 0xFFFFFFF; },
                                     Expect::Message, capture::kNothingCopied, 1},
                                 Row{"no_end_tag", 20000,
                                     [](sim::SimBrowser& b) {
                                         b.source.resize(b.source.size() -
                                                         16); // cut before "</body></html>"
                                     },
                                     Expect::Exact},
                                 // Pages of the kinds that broke the guesses from the text: whole,
                                 // exact, no warning.
                                 Row{"no_end_tag_while_loading", 300000,
                                     [](sim::SimBrowser& b) {
                                         b.source += u"<!-- served from cache -->\n<script>var t = "
                                                     u"1;</script>\n";
                                         LoadsLikeChromium(b, 1500);
                                     },
                                     Expect::Exact},
                                 // Other programs keep every core busy: the loading renderer
                                 // gets too small a share to tell from idle, so the copies'
                                 // text decides, and says when it cannot.
                                 Row{"no_end_tag_while_loading_on_a_full_machine", 300000,
                                     [](sim::SimBrowser& b) {
                                         b.source += u"<!-- served from cache -->\n";
                                         LoadsLikeChromium(b, 1500);
                                         desktop().Crowd(true);
                                     },
                                     Expect::MaybeIncomplete},
                                 Row{"loading_on_a_full_machine", 300000,
                                     [](sim::SimBrowser& b) {
                                         LoadsLikeChromium(b, 1500);
                                         desktop().Crowd(true);
                                     },
                                     Expect::Exact},
                                 // Edge's plain text has the source's no-break spaces as
                                 // spaces; its "HTML Format" keeps them.
                                 Row{"no_break_spaces", 20000,
                                     [](sim::SimBrowser& b) {
                                         b.source.insert(200, u"a\u00A0b &nbsp; \u00A0\r\n");
                                         LoadsLikeChromium(b, 300);
                                     },
                                     Expect::Exact},
                                 Row{"text_plain", 200000,
                                     [](sim::SimBrowser& b) {
                                         b.source = PlainText(200000);
                                         b.plainText = true;
                                         LoadsLikeChromium(b, 800);
                                     },
                                     Expect::Exact},
                                 Row{"json", 100000,
                                     [](sim::SimBrowser& b) {
                                         b.source = Json(100000);
                                         b.plainText = true;
                                         LoadsLikeChromium(b, 400);
                                     },
                                     Expect::Exact},
                                 // Chromium measured: a press during the load of one long line is
                                 // answered after the load, which took about a minute.
                                 Row{"long_single_line", 1 << 20,
                                     [](sim::SimBrowser& b) {
                                         b.source = OneLine(1 << 20);
                                         LoadsLikeChromium(b, 50000);
                                         b.copiesWaitForLoad = true;
                                     },
                                     Expect::Exact},
                                 Row{"page_script_keeps_a_helper_busy", 1 << 20,
                                     [](sim::SimBrowser& b) {
                                         b.RunPageScript(40);
                                         LoadsLikeChromium(b, 3000);
                                     },
                                     Expect::Exact},
                                 Row{"title_changed_by_script", 10000,
                                     [](sim::SimBrowser& b) {
                                         b.titleChangeEvery = 200;
                                         b.pageText = u"<p>Clock</p></html>";
                                     },
                                     Expect::Exact},
                                 // Neither the changing title nor the page's copy may pass for the
                                 // source tab.
                                 Row{"title_changed_by_script_and_ctrl_u_kept", 10000,
                                     [](sim::SimBrowser& b) {
                                         b.titleChangeEvery = 200;
                                         b.pageKeepsCtrlU = true;
                                         b.pageText = u"<html><body>snippet</body></html>";
                                     },
                                     Expect::Message, capture::kNoSourceTab, 0},
                                 Row{"page_titled_like_a_source_tab", 10000,
                                     [](sim::SimBrowser& b) {
                                         b.pageTitle = u"view-source:" + b.address;
                                         b.pageKeepsCtrlU = true;
                                         b.pageText = u"<html><body>snippet</body></html>";
                                     },
                                     Expect::Message, capture::kNoSourceTab, 0},
                                 // Wine 8 gives our own process's times for the browser's: its threads' times serve.
        Row{"wine_process_times", 300000,
            [](sim::SimBrowser& b) {
                desktop().timesOfOthersAreOurs = true;
                desktop().snapshotCostMs = 25;
                desktop().Burn(sim::kOurPid, 500);
                LoadsLikeChromium(b, 1500);
            },
            Expect::Exact, nullptr, 1, 1, 10000},
        Row{"ctrl_f4_not_taken_once", 10000,
                                     [](sim::SimBrowser& b) { b.ignoredCloseTabs = 1; },
                                     Expect::Exact, nullptr, 2},
                                 Row{"ctrl_f4_not_taken_once_after_a_load", 500000,
                                     [](sim::SimBrowser& b) {
                                         LoadsLikeChromium(b, 2500);
                                         b.ignoredCloseTabs = 1;
                                     },
                                     Expect::Exact, nullptr, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A small page's source tab is whole at once: its renderer, a process of its own, works on the
// load for a moment and falls idle. The first Ctrl+A, Ctrl+C go out once that renderer was seen
// at work and then idle, before the fixed wait of a browser that gives no such evidence
// (firstCopyAfter); under Wine, whose process times are our own, as on Windows.
class ReadySourceTab : public CaptureFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(ReadySourceTab, TakesTheFirstCopyOnceItsRendererWasSeenAtWorkAndIdle) {
    const bool wine = GetParam();
    sim::SimBrowser browser(Page(10000));
    browser.loadTime = 20; // the renderer's work on a 10 KB source
    desktop().timesOfOthersAreOurs = wine;
    desktop().snapshotCostMs = wine ? 25 : 0;
    std::optional<DWORD> viewSourceAt, firstCopyAt;
    browser.onShortcut = [&](const std::string& keys) {
        if (keys == "Ctrl+U" && !viewSourceAt)
            viewSourceAt = desktop().now;
        if (keys == "Ctrl+C" && !firstCopyAt)
            firstCopyAt = desktop().now;
    };
    Start();
    ASSERT_TRUE(Capture()) << "the capture never ended";
    EXPECT_TRUE(MemoText() == vcl::NormalizeLineBreaks(browser.source));
    EXPECT_EQ(Count(browser, "Ctrl+C"), 1u);
    ASSERT_TRUE(viewSourceAt && firstCopyAt);
    EXPECT_LT(*firstCopyAt - *viewSourceAt, static_cast<DWORD>(capture::Rules().firstCopyAfter))
        << "the first copy waited for the fixed delay";
}

INSTANTIATE_TEST_SUITE_P(WindowsAndWine, ReadySourceTab, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "wine" : "windows"; });

// --- the scenarios every browser double runs ------------------------------------------------

class SharedScenario : public CaptureFixture,
                       public ::testing::WithParamInterface<browsermodel::Scenario> {};

TEST_P(SharedScenario, EndsAsTheRowSaysWithNoKeyAmiss) {
    using browsermodel::Result;
    using browsermodel::UserDoes;
    const browsermodel::Scenario& row = GetParam();
    sim::SimBrowser browser(Page(row.page == browsermodel::PageKind::Steps ? 2'000'000 : 10'000));
    browser.closesLastTab = true; // so that closing the user's tab would show
    browser.sourceTabDelay = static_cast<DWORD>(row.sourceTabDelay);
    browser.readyDelay = static_cast<DWORD>(row.keysLost);
    browser.loadTime = static_cast<DWORD>(row.loadTime);
    browser.loadSteps = row.loadSteps;
    browser.copyLatency = static_cast<DWORD>(row.copyLatency);
    browser.copiesPerCopy = row.doubleCopy ? 2 : 1;
    browser.viewSourceDisabled = row.noViewSource;
    browser.ignoredCloseTabs = row.closesIgnored;
    desktop().foregroundRefused = row.refusesFront;
    sim::OtherProgram sentinel; // must never get a key
    Start();
    Press();
    // The keys the capture sent before the user's move; from then on none, once another tab
    // or window is in front.
    std::optional<size_t> keysAtMove;
    if (row.user != UserDoes::Nothing) {
        desktop().RunFor(static_cast<DWORD>(row.userAt));
        ASSERT_TRUE(Form1->Capturing()) << "the capture ended before the user's move";
        switch (row.user) {
        case UserDoes::Nothing:
            break;
        case UserDoes::BringsAnotherPagesSourceTab:
            keysAtMove = browser.shortcuts.size();
            browser.OpenTab(true, u"127.0.0.1/other.html");
            break;
        case UserDoes::PressesAgain:
            Press();
            break;
        case UserDoes::ClosesTheWindowWithTheBrowserBehind:
            keysAtMove = browser.shortcuts.size();
            SetForegroundWindow(sentinel.hwnd());
            delete Form1;
            Form1 = nullptr;
            break;
        }
    }
    if (Form1) {
        // The caption shows the progress while a long capture runs.
        bool progress = false;
        ASSERT_TRUE(desktop().RunUntil(
            [&] {
                progress = progress || Form1->Caption().starts_with(u"Form1 - capturing: ");
                return !Form1->Capturing();
            },
            300000))
            << "the capture never ended";
        Pump();
        EXPECT_TRUE(progress || !row.progress) << "the caption never showed the progress";
    } else {
        desktop().RunFor(5000); // no timer of the capture may fire into a form that is gone
    }

    EXPECT_TRUE(sentinel.keysDown.empty()) << "a key reached another program";
    int down = 0;
    for (const sim::Call& key : desktop().KeyEvents())
        down += key.flags & KEYEVENTF_KEYUP ? -1 : 1;
    EXPECT_EQ(down, 0) << "a key left down";
    EXPECT_EQ(browser.pageTabsClosed, 0) << "the user's tab was closed";
    for (const std::string& key : browser.toPageTab)
        EXPECT_EQ(key, "Ctrl+U") << "a key of the source tab reached the page tab";
    EXPECT_EQ(browser.shortcuts.size(), keysAtMove.value_or(browser.shortcuts.size()))
        << "a key after the user's move";
    EXPECT_EQ(Count(browser, "Ctrl+U"), static_cast<size_t>(row.opens));
    EXPECT_EQ(Count(browser, "Ctrl+F4"), static_cast<size_t>(row.closes));
    EXPECT_GE(Count(browser, "Ctrl+C"), static_cast<size_t>(row.minPairs));
    EXPECT_LE(Count(browser, "Ctrl+C"), static_cast<size_t>(row.maxPairs));
    EXPECT_EQ(Count(browser, "Ctrl+A"), Count(browser, "Ctrl+C"));
    EXPECT_EQ(browser.tabs.size(), static_cast<size_t>(row.tabsLeft));
    auto& boxes = desktop().messageBoxes;
    if (row.result == Result::Stopped) {
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(desktop().WindowCount(sim::kOurPid), 0u);
        return;
    }
    EXPECT_FALSE(Topmost());
    EXPECT_EQ(Form1->Caption(), u"Form1");
    if (row.result == Result::Exact) {
        EXPECT_TRUE(MemoText() == vcl::NormalizeLineBreaks(browser.source))
            << "Memo1 holds " << MemoText().size() << " units";
        EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : "a message was shown");
        return;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, row.result == Result::NoSourceTab     ? capture::kNoSourceTab
                             : row.result == Result::NothingCopied ? capture::kNothingCopied
                                                                   : capture::kNotInFront);
    EXPECT_EQ(MemoText(), u"");
}

INSTANTIATE_TEST_SUITE_P(EveryDouble, SharedScenario,
                         ::testing::ValuesIn(browsermodel::Scenarios()),
                         [](const auto& info) { return browsermodel::TestName(info.param); });

// On a full machine the copies' text decides: a copy that stops at one of Chromium's load
// steps of 1 MiB of UTF-8 is waited for a minute before the capture shows it as maybe
// incomplete, also when a character straddles the step and the copy holds a byte less.
TEST_F(CaptureFixture, ACopyStuckAtALoadStepIsWaitedForAMinuteOnAFullMachine) {
    struct Row {
        const char* name;
        std::u16string head; // the ASCII before the letters of two bytes
        size_t bytes;        // the step's UTF-8
    } rows[] = {{"exactly 1 MiB", u"<html>", 1u << 20},
                {"a byte short of 1 MiB", u"<html>x", (1u << 20) - 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        sim::Reset();
        delete vcl::SetClipboard(nullptr);
        sim::SimBrowser browser(r.head + std::u16string(600000, u'\u00e9') + u"</html>");
        LoadsLikeChromium(browser, 1500);
        browser.loadSteps = browsermodel::LoadSteps::Chromium;
        browser.loadStalls = true;
        desktop().Crowd(true);
        Start();
        const DWORD pressedAt = desktop().now;
        ASSERT_TRUE(Capture(400000)) << "the capture never ended";
        EXPECT_GE(desktop().now - pressedAt, 60000u) << "a load step was not waited for";
        size_t bytes = 0; // ASCII and U+00E9 alone
        for (char16_t c : MemoText())
            bytes += c < 0x80 ? 1 : 2;
        EXPECT_EQ(bytes, r.bytes);
        ASSERT_EQ(desktop().messageBoxes.size(), 1u);
        EXPECT_NE(desktop().messageBoxes[0].text.find(u"may be incomplete"), std::u16string::npos);
        EXPECT_EQ(browser.tabs.size(), 1u) << "the source tab was left open";
        delete Form1;
        Form1 = nullptr;
    }
}

TEST_F(CaptureFixture, APressBurstClosesOnlyTheTabsItOpened) {
    sim::SimBrowser browser(Page(50000));
    browser.closesLastTab = true;
    browser.sourceTabDelay = 150;
    browser.readyDelay = 250;
    browser.loadTime = 600;
    Start();
    for (int i = 0; i < 20; ++i) {
        Press();
        desktop().RunFor(50);
    }
    ASSERT_TRUE(RunCapture());
    EXPECT_EQ(browser.pageTabsClosed, 0);
    EXPECT_LE(Count(browser, "Ctrl+F4"), Count(browser, "Ctrl+U"));
    EXPECT_EQ(browser.tabs.size(), 1u);
    EXPECT_EQ(MemoText(), vcl::NormalizeLineBreaks(browser.source));
    EXPECT_FALSE(Topmost());
}

// Broken neighbours in the viewer chain: the capture hears of the browser's copy anyway, and
// the next capture is exact too.
TEST_F(CaptureFixture, ABrokenViewerBeforeOursDoesNotMakeTheCaptureDeaf) {
    sim::SimBrowser browser(Page(10000));
    Start();
    sim::ForeignViewer broken(/*passOn=*/false);
    broken.Join();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(Capture());
        EXPECT_EQ(MemoText(), vcl::NormalizeLineBreaks(browser.source)) << "round " << round;
        EXPECT_EQ(browser.tabs.size(), 1u);
        EXPECT_TRUE(desktop().messageBoxes.empty());
    }
}

TEST_F(CaptureFixture, AHungViewerAfterOursCostsABoundedWaitAndStillHearsNothingTwice) {
    sim::ForeignViewer after;
    after.Join();
    sim::SimBrowser browser(Page(10000));
    Start(); // we join in front of it
    desktop().Get(after.hwnd()).hung = true;
    DWORD pressed = desktop().now;
    ASSERT_TRUE(Capture());
    EXPECT_EQ(MemoText(), vcl::NormalizeLineBreaks(browser.source));
    // The clear and the copy each wait for the hung viewer at most 2 s.
    EXPECT_LE(desktop().now - pressed, 6000u);
}

// A copy whose owner does not answer (it would render the text when read) is never read: the
// capture ends with a message instead of freezing for as long as the owner hangs.
TEST_F(CaptureFixture, ACopyWhoseOwnerHangsIsNotReadAndTheUserIsTold) {
    sim::SimBrowser browser(Page(10000));
    browser.onShortcut = [&](const std::string& s) {
        if (s == "Ctrl+C")
            desktop().Get(browser.clipboardWindow()).hung = true;
    };
    Start();
    ASSERT_TRUE(Capture());
    ASSERT_EQ(desktop().messageBoxes.size(), 1u);
    EXPECT_EQ(desktop().messageBoxes[0].text, capture::kUnreadable);
    EXPECT_FALSE(Topmost());
    // Its own source tab, still in front, is closed; the user's tab is not.
    EXPECT_EQ(Count(browser, "Ctrl+F4"), 1u);
    EXPECT_EQ(browser.tabs.size(), 1u);
    EXPECT_EQ(browser.pageTabsClosed, 0);

    // Once the browser answers again, the next capture is exact.
    desktop().Get(browser.clipboardWindow()).hung = false;
    browser.onShortcut = nullptr;
    desktop().messageBoxes.clear();
    ASSERT_TRUE(Capture());
    EXPECT_EQ(MemoText(), vcl::NormalizeLineBreaks(browser.source));
    EXPECT_TRUE(desktop().messageBoxes.empty());
}

// Wine under load was seen to move the front to its desktop window a while after Form1 came
// forward at the end, as the browser closed its source tab: Form1 comes back.
TEST_F(CaptureFixture, FormOneComesBackWhenTheFrontIsLeftToNobodyAfterTheEnd) {
    sim::SimBrowser browser(Page(10000));
    browser.frontToDesktopAfterClose = 400;
    Start();
    ASSERT_TRUE(Capture());
    desktop().RunFor(1000);
    Pump();
    EXPECT_EQ(GetForegroundWindow(), Form()) << "no window in front";

    // Another program's window that the user brings forward after the end keeps the front.
    sim::OtherProgram other;
    browser.frontToDesktopAfterClose = 0;
    ASSERT_TRUE(Capture());
    SetForegroundWindow(other.hwnd());
    desktop().RunFor(1000);
    Pump();
    EXPECT_EQ(GetForegroundWindow(), other.hwnd());
}

// Copies the capture asked for can land after it ended (the source tab made them late); one
// that cannot be read then (its owner too busy to hand it over) is none of the user's doing:
// Memo1 keeps the capture's text, and no message comes.
TEST_F(CaptureFixture, ACopyOfTheCapturesThatLandsLateAndCannotBeReadIsNoMessage) {
    sim::SimBrowser browser(Page(10000));
    browser.copyLatency = 2500; // each pair's copy lands 2.5 s after it: the capture asks again
    Start();
    ASSERT_TRUE(Capture());
    ASSERT_GT(Count(browser, "Ctrl+C"), static_cast<size_t>(browser.copies))
        << "no copy of the capture's still to land";
    ASSERT_TRUE(desktop().messageBoxes.empty());
    desktop().Get(browser.clipboardWindow()).hung = true;
    desktop().RunFor(8000);
    Pump();
    EXPECT_EQ(MemoText(), vcl::NormalizeLineBreaks(browser.source));
    EXPECT_EQ(desktop().messageBoxes.size(), 0u) << "a message about the capture's own copy";

    // A copy of the browser's made later than the capture waits for an answer (the user's
    // own) that cannot be read is told.
    desktop().RunFor(capture::Rules().answerMax);
    ASSERT_TRUE(desktop().CopyText(browser.clipboardWindow(), u"<p>the user's</p>"));
    desktop().RunFor(8000);
    Pump();
    ASSERT_EQ(desktop().messageBoxes.size(), 1u);
    EXPECT_EQ(desktop().messageBoxes[0].text, capture::kUnreadable);
}

TEST_F(CaptureFixture, ClosingTheWindowDuringACaptureEndsItCleanly) {
    sim::SimBrowser browser(Page(10000));
    browser.readyDelay = 0xFFFFFFF;
    Start();
    Press();
    desktop().RunFor(600);
    ASSERT_TRUE(Form1->Capturing());
    delete Form1;
    Form1 = nullptr;
    // Its own source tab, in front, is closed as the capture ends.
    size_t keys = browser.shortcuts.size();
    ASSERT_GE(keys, 1u);
    EXPECT_EQ(browser.shortcuts.back(), "Ctrl+F4");
    EXPECT_EQ(browser.tabs.size(), 1u);
    desktop().RunFor(5000); // no timer of the capture may fire into a form that is gone
    EXPECT_EQ(browser.shortcuts.size(), keys);
    EXPECT_EQ(desktop().WindowCount(sim::kOurPid), 0u);
}

} // namespace
