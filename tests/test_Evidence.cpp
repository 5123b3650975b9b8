// The Windows port's evidence from the browser: the marks beside a copy (its "HTML Format")
// and the work of the browser's helper processes (the process snapshot and their CPU times),
// in the simulated desktop.
#include "CaptureFixture.h"
#include "app/BrowserWorkMeter.h"
#include "app/CapturePort.h"
#include "app/Unit1.h"
#include "capture/CopyMarks.h"
#include "winapi/sim/browser.h"
#include "winapi/sim/desktop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using sim::Desktop;
using sim::desktop;

constexpr char16_t kEdge[] = u"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe";

// An "HTML Format" block as the documented format lays it out: the header's offsets count
// bytes from the block's start.
std::string HtmlBlock(const std::string& sourceUrl, const std::string& fragment,
                      bool withUrl = true) {
    const std::string before = "<html>\r\n<body>\r\n<!--StartFragment-->";
    const std::string after = "<!--EndFragment-->\r\n</body>\r\n</html>";
    auto header = [&](size_t a, size_t b, size_t c, size_t d) {
        char buf[200];
        std::snprintf(buf, sizeof buf,
                      "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu"
                      "\r\nEndFragment:%010zu\r\n",
                      a, b, c, d);
        return std::string(buf) + (withUrl ? "SourceURL:" + sourceUrl + "\r\n" : "");
    };
    size_t start = header(0, 0, 0, 0).size();
    size_t fragment0 = start + before.size();
    size_t fragment1 = fragment0 + fragment.size();
    size_t end = fragment1 + after.size();
    return header(start, end, fragment0, fragment1) + before + fragment + after;
}

std::string Markup(const std::string& fragment) {
    return "<html>\r\n<body>\r\n<!--StartFragment-->" + fragment +
           "<!--EndFragment-->\r\n</body>\r\n</html>";
}

// The block with one header line's value replaced (or the line removed, for nullptr).
std::string WithField(std::string block, const std::string& name, const char* value) {
    size_t at = block.find(name + ":");
    EXPECT_NE(at, std::string::npos) << name;
    size_t end = block.find("\r\n", at) + 2;
    block.replace(at, end - at, value ? name + ":" + value + "\r\n" : "");
    return block;
}

const std::string kSourceRow =
    R"(<table><tbody><tr><td class="line-number" value="1"></td><td class="line-content">)"
    R"(&lt;html&gt;</td></tr></tbody></table>)";
const std::string kGood = HtmlBlock("view-source:http://127.0.0.1/a.html", kSourceRow);
class EvidenceTest : public CaptureFixture {
protected:
    void SetUp() override {
        CaptureFixture::SetUp();
        Start();
        editor = std::make_unique<sim::OtherProgram>();
        port = std::make_unique<TCapturePort>(*Form1);
    }
    void TearDown() override {
        port.reset();
        editor.reset();
        EXPECT_EQ(desktop().OpenProcessHandles(), 0) << "a process handle was left open";
        EXPECT_EQ(desktop().OpenSnapshotHandles(), 0) << "a snapshot handle was left open";
        EXPECT_EQ(desktop().OpenThreadHandles(), 0) << "a thread handle was left open";
        CaptureFixture::TearDown();
    }
    // Another program copies `text` with an "HTML Format" of exactly these bytes (no NUL
    // added: the block ends where the bytes do).
    void CopyWithHtml(const std::string& bytes) {
        UINT html = RegisterClipboardFormatW(winapi::as_wcstr(u"HTML Format"));
        ASSERT_TRUE(desktop().CopyText(editor->hwnd(), u"text", {{html, bytes}}));
    }
    std::unique_ptr<TCapturePort> port;
    std::unique_ptr<sim::OtherProgram> editor;
};

// --- the marks of a copy ---------------------------------------------------------------------

TEST_F(EvidenceTest, MarksOfCopyReadTheHeaderAndTheMarkupWithinTheFormatsSize) {
    const std::u16string url = u"view-source:http://127.0.0.1/a.html";
    const std::string markup = Markup(kSourceRow);
    const std::string header = kGood.substr(0, kGood.find("<html>"));
    struct Case {
        const char* name;
        std::string block;
        std::u16string sourceUrl;
        std::string html;
    } cases[] = {
        {"source tab", kGood, url, markup},
        {"page tab", HtmlBlock("http://127.0.0.1/a.html", "<p>Hello</p>"),
         u"http://127.0.0.1/a.html", Markup("<p>Hello</p>")},
        {"no SourceURL", HtmlBlock("", "<p>Hello</p>", false), u"", Markup("<p>Hello</p>")},
        {"address not ASCII", HtmlBlock("http://\xC3\xA9t\xC3\xA9.example/", "<p>x</p>"),
         u"http://\u00e9t\u00e9.example/", Markup("<p>x</p>")},
        {"a NUL ends the markup", kGood + '\0' + "after", url, markup},
        {"markup after EndHTML", kGood + "<p>after</p>", url, markup},
        // EndHTML past the block's end: the markup that is there, the address kept.
        {"truncated markup", kGood.substr(0, kGood.size() - 20), url,
         markup.substr(0, markup.size() - 20)},
        // Offsets that cannot be right: no address, and the bytes after the header.
        {"StartHTML past the end", WithField(kGood, "StartHTML", "0000099999"), u"", markup},
        {"StartHTML inside the header", WithField(kGood, "StartHTML", "0000000010"), u"", markup},
        {"StartHTML not a number", WithField(kGood, "StartHTML", "0x00000097"), u"", markup},
        {"no StartHTML", WithField(kGood, "StartHTML", nullptr), u"", markup},
        {"EndHTML before StartHTML", WithField(kGood, "EndHTML", "0000000001"), u"", markup},
        {"no Version", WithField(kGood, "Version", nullptr), u"", markup},
        // No header line: all of it is markup.
        {"no header at all", "<p>bare markup</p>", u"", "<p>bare markup</p>"},
        {"cut inside the header", header.substr(0, 30), u"", ""},
        {"header alone", header, url, ""},
        {"empty", "", u"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CopyWithHtml(c.block);
        capture::CopyMarks marks = port->MarksOfCopy();
        EXPECT_TRUE(marks.sourceUrl == c.sourceUrl)
            << std::string(marks.sourceUrl.begin(), marks.sourceUrl.end());
        EXPECT_EQ(marks.html, c.html);
    }
}

TEST_F(EvidenceTest, MarksOfCopyKeepAtMostTheLimitAndNeverHalfACharacter) {
    const size_t limit = capture::kMarksHtmlLimit;
    const std::string before = Markup("").substr(0, Markup("").find("<!--EndFragment-->"));
    // A three-byte character that would straddle the limit, then a plain one on it.
    std::string fragment = std::string(limit - 1 - before.size(), 'a') + "\xE2\x82\xAC" + "tail";
    CopyWithHtml(HtmlBlock("http://127.0.0.1/", fragment));
    capture::CopyMarks marks = port->MarksOfCopy();
    EXPECT_EQ(marks.html, Markup(fragment).substr(0, limit - 1));
    fragment = std::string(limit + 100, 'a');
    CopyWithHtml(HtmlBlock("http://127.0.0.1/", fragment));
    marks = port->MarksOfCopy();
    EXPECT_EQ(marks.html, Markup(fragment).substr(0, limit));
}

// A copy with no "HTML Format", or none that can be had now, has no marks.
TEST_F(EvidenceTest, MarksOfCopyAreNoneWithoutTheFormatOrItsOwnersAnswer) {
    ASSERT_TRUE(editor->Copy(u"plain text"));
    capture::CopyMarks marks = port->MarksOfCopy();
    EXPECT_TRUE(marks.sourceUrl.empty());
    EXPECT_TRUE(marks.html.empty());

    // The browser renders its formats when read, and hangs.
    sim::SimBrowser browser(u"<html></html>");
    browser.delayedRendering = true;
    SetForegroundWindow(browser.hwnd());
    desktop().Advance(desktop().foregroundDelay);          // the switch has happened
    for (BYTE vk : {BYTE(0x55), BYTE(0x41), BYTE(0x43)}) { // Ctrl+U, Ctrl+A, Ctrl+C
        keybd_event(VK_CONTROL, 0, 0, 0);
        keybd_event(vk, 0, 0, 0);
        keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
        keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
        desktop().Advance(10);
    }
    ASSERT_EQ(browser.copies, 1);
    desktop().Get(browser.clipboardWindow()).hung = true;
    desktop().longestBlock = 0;
    marks = port->MarksOfCopy();
    EXPECT_TRUE(marks.sourceUrl.empty());
    EXPECT_TRUE(marks.html.empty());
    EXPECT_LE(desktop().longestBlock, 500u) << "held by the hung owner";
    EXPECT_EQ(desktop().clipOpenPid, 0u) << "the clipboard was left open";

    // The read went on without us; once the owner answers it has the marks, and they stay
    // the copy's while the clipboard does not change.
    desktop().RunFor(1000);
    desktop().Get(browser.clipboardWindow()).hung = false;
    desktop().RunFor(100);
    EXPECT_EQ(capture::OriginOf(port->MarksOfCopy()), capture::CopyOrigin::SourceTab);
    desktop().Get(browser.clipboardWindow()).hung = true;
    desktop().longestBlock = 0;
    EXPECT_EQ(capture::OriginOf(port->MarksOfCopy()), capture::CopyOrigin::SourceTab);
    EXPECT_EQ(desktop().longestBlock, 0u);
    EXPECT_EQ(desktop().clipOpenPid, 0u);
}

// --- the work of the browser's helper processes ----------------------------------------------

class WorkTest : public EvidenceTest {
protected:
    void SetUp() override {
        EvidenceTest::SetUp();
        // A process that names the browser's id as its parent but is older than the browser:
        // the id was another process's when it started.
        impostor = desktop().AddProcess(u"C:\\Tools\\other.exe", true, kBrowserPid);
        desktop().Advance(10);
        browserPid = desktop().AddProcess(kEdge, true, 0, kBrowserPid);
        TargetWnd = desktop().AddForeignWindow(browserPid);
    }
    DWORD Child(DWORD parent) { return desktop().AddProcess(kEdge, true, parent); }
    // One sample, which may cost one snapshot and one open of each process read: the helpers
    // running, and with a snapshot the impostor, which names the browser as its parent.
    capture::BrowserWork Sample(int helpers) {
        int snapshots = desktop().snapshotsTaken;
        int opens = 0;
        for (auto& [pid, p] : desktop().processes)
            opens += p.openCalls;
        capture::BrowserWork work = port->SampleBrowserWork();
        int opened = -opens;
        for (auto& [pid, p] : desktop().processes)
            opened += p.openCalls;
        EXPECT_LE(desktop().snapshotsTaken, snapshots + 1);
        EXPECT_LE(opened, helpers + 1) << "more than one open per helper";
        return work;
    }
    static constexpr DWORD kBrowserPid = 7000;
    std::vector<DWORD> helpers;
    DWORD impostor = 0;
    DWORD browserPid = 0;
};

TEST_F(WorkTest, TheHelpersWorkSinceTheMarkOnlyGrowsAndNewProcessesAreFresh) {
    Desktop& d = desktop();
    DWORD gpu = Child(browserPid);
    DWORD renderer = Child(browserPid);
    d.Burn(renderer, 1000); // work before the mark does not count
    d.Advance(1000);
    DWORD other = d.AddProcess(u"C:\\Windows\\notepad.exe");
    for (DWORD busy : {other, impostor, browserPid}) // none of them is a helper
        d.SetIdleShare(busy, 1000);
    port->MarkBrowserWork();
    capture::BrowserWork w = Sample(2);
    EXPECT_TRUE(w.known);
    EXPECT_EQ(w.cpu, 0);
    EXPECT_EQ(w.fresh, 0);

    d.Burn(renderer, 300);
    d.Advance(400);
    w = Sample(2);
    EXPECT_EQ(w.cpu, 300);
    EXPECT_EQ(w.fresh, 0);

    // A source tab's renderer, with a child of its own: fresh, and counted from nothing.
    DWORD source = Child(browserPid);
    DWORD utility = Child(source);
    d.Burn(source, 200);
    d.Burn(utility, 100);
    d.Advance(300);
    w = Sample(4);
    EXPECT_EQ(w.cpu, 600);
    EXPECT_EQ(w.fresh, 2);

    // The tab closes: its renderer's share stays, its orphaned child still counts.
    d.EndProcess(source);
    d.Burn(utility, 50);
    d.Advance(100);
    w = Sample(3);
    EXPECT_EQ(w.cpu, 650);
    EXPECT_EQ(w.fresh, 1);

    // The renderer ends and a new one gets its id: a new process, counted from nothing.
    d.EndProcess(renderer);
    DWORD reused = d.AddProcess(kEdge, true, browserPid, renderer);
    ASSERT_EQ(reused, renderer);
    d.Burn(reused, 100);
    d.Advance(100);
    w = Sample(3);
    EXPECT_EQ(w.cpu, 750);
    EXPECT_EQ(w.fresh, 2);
    (void)gpu;

    // A new mark starts again from nothing, with the processes of now as the old ones.
    port->MarkBrowserWork();
    w = Sample(3);
    EXPECT_EQ(w.cpu, 0);
    EXPECT_EQ(w.fresh, 0);
}

// Beside the helpers' work comes the time the machine's processors were idle since the mark: a
// machine with no core free leaves its helpers at work too small a share to tell from idle.
TEST_F(WorkTest, TheMachinesIdleTimeSinceTheMarkComesWithTheWork) {
    Desktop& d = desktop();
    DWORD renderer = Child(browserPid);
    d.Advance(500);
    port->MarkBrowserWork();
    d.Burn(renderer, 1000);
    d.Advance(400);
    capture::BrowserWork w = Sample(1);
    EXPECT_EQ(w.cpu, 400);
    EXPECT_EQ(w.spare, 400);

    d.Crowd(true);
    d.Advance(400);
    w = Sample(1);
    EXPECT_EQ(w.cpu, 460) << "a crowded machine gives the renderer 15 % of a core";
    EXPECT_EQ(w.spare, 400);

    d.systemTimesFail = true;
    d.Advance(100);
    w = Sample(1);
    EXPECT_TRUE(w.known);
    EXPECT_FALSE(w.spare.has_value());
}

// A snapshot is taken at every sample right after the mark, until the source tab's new process
// is found (the capture's first copy waits for it), then less often while none is, and seldom
// once it is (under Wine each costs tens of ms of our own CPU); a process that ends or gives
// its id away is noticed at the next sample all the same.
TEST_F(WorkTest, SnapshotsAreFewOnceTheFreshProcessIsFound) {
    Desktop& d = desktop();
    Child(browserPid);
    port->MarkBrowserWork();
    int snapshots = d.snapshotsTaken;
    auto sampleFor = [&](DWORD ms) {
        capture::BrowserWork w;
        for (DWORD t = 0; t < ms; t += 50) {
            d.Advance(50);
            w = port->SampleBrowserWork();
            EXPECT_TRUE(w.known);
        }
        return w;
    };
    sampleFor(TBrowserWorkMeter::kFreshWatch - 50);
    EXPECT_EQ(d.snapshotsTaken - snapshots,
              static_cast<int>(TBrowserWorkMeter::kFreshWatch / 50 - 1))
        << "one at every sample at first";
    snapshots = d.snapshotsTaken;
    sampleFor(1000);
    EXPECT_LE(d.snapshotsTaken - snapshots, 5) << "one in 200 ms while nothing new is found";
    EXPECT_GE(d.snapshotsTaken - snapshots, 4);
    DWORD source = Child(browserPid);
    d.Burn(source, 100000);
    capture::BrowserWork w = sampleFor(200);
    EXPECT_EQ(w.fresh, 1) << "found within 200 ms";
    snapshots = d.snapshotsTaken;
    w = sampleFor(10000);
    EXPECT_LE(d.snapshotsTaken - snapshots, 2) << "one in 5 s once it is found";
    EXPECT_EQ(w.cpu, 10200);
    d.EndProcess(source);
    d.Advance(50);
    w = port->SampleBrowserWork();
    EXPECT_EQ(w.fresh, 0) << "its end is seen at once";
    EXPECT_EQ(w.cpu, 10200) << "and it keeps the share it was seen to use";
}

// Wine 8 answers GetProcessTimes of another process with our own process's times, and
// GetThreadTimes of its threads truly: when every helper's times are ours, their threads are
// read instead (on Windows one helper whose times happen to equal ours changes nothing).
TEST_F(WorkTest, HelpersWhoseProcessTimesAreAllOursAreMeasuredByTheirThreads) {
    Desktop& d = desktop();
    d.Burn(sim::kOurPid, 300);
    DWORD same = Child(browserPid);
    d.Burn(same, 300);
    DWORD other = Child(browserPid);
    d.Advance(400);
    port->MarkBrowserWork();
    d.Burn(other, 100);
    d.Advance(200);
    capture::BrowserWork w = port->SampleBrowserWork();
    EXPECT_TRUE(w.known) << "one helper's times equal ours by chance";
    EXPECT_EQ(w.cpu, 100);

    d.timesOfOthersAreOurs = true;
    d.snapshotCostMs = 25;
    port->MarkBrowserWork();
    d.Burn(other, 1000);
    DWORD source = Child(browserPid);
    d.Burn(source, 400);
    for (int i = 0; i < 20; ++i) {
        d.Advance(50);
        w = port->SampleBrowserWork();
        EXPECT_TRUE(w.known);
    }
    EXPECT_EQ(w.cpu, 1400) << "their threads' work, not ours";
    EXPECT_EQ(w.fresh, 1);
    EXPECT_EQ(d.OpenThreadHandles(), 0);
}

// The stand-in runs no helper before the source tab: the browser's own process, whose times are
// ours too, makes the switch to threads at the mark, so that the sample that finds the source
// tab's renderer already tells its work; the renderer stays fresh and counts from nothing.
TEST_F(WorkTest, UnderWineARendererStartedAfterTheMarkStaysFresh) {
    Desktop& d = desktop();
    d.timesOfOthersAreOurs = true;
    d.Burn(sim::kOurPid, 300);
    d.Advance(300);
    port->MarkBrowserWork();
    DWORD source = Child(browserPid);
    d.Burn(source, 1000);
    capture::BrowserWork w;
    int unknown = 0;
    for (int i = 0; i < 20; ++i) {
        d.Advance(50);
        w = port->SampleBrowserWork();
        unknown += !w.known;
    }
    EXPECT_EQ(unknown, 0) << "a sample that found our own times in theirs";
    EXPECT_TRUE(w.known);
    EXPECT_EQ(w.fresh, 1);
    EXPECT_EQ(w.cpu, 1000);
}

// Our clipboard's thread can work while the meter asks for times (reading a large copy): our
// own times then move between the two questions, and theirs, which are ours, still count as
// ours. Taken for theirs, our work would pass for the renderer's, and a tab still loading for
// one at rest.
TEST_F(WorkTest, UnderWineOurOwnWorkMeanwhileIsNotTakenForTheRenderers) {
    Desktop& d = desktop();
    d.timesOfOthersAreOurs = true;
    d.ourCpuPerTimesCall = 3;
    port->MarkBrowserWork();
    DWORD source = Child(browserPid);
    d.Burn(source, 1000);
    capture::BrowserWork w;
    for (int i = 0; i < 20; ++i) {
        d.Advance(50);
        w = port->SampleBrowserWork();
    }
    EXPECT_TRUE(w.known);
    EXPECT_EQ(w.fresh, 1);
    EXPECT_EQ(w.cpu, 1000) << "the renderer's work, by its threads";
}

// The work is unknown where it cannot be measured; helpers that cannot be read are left out.
TEST_F(WorkTest, TheWorkIsUnknownOnlyWhenNothingCanBeMeasured) {
    struct Case {
        const char* name;
        std::function<void(const std::vector<DWORD>& helpers)> arrange;
        bool known;
        capture::Millis cpu;
    } cases[] = {
        {"every helper read", [](const std::vector<DWORD>&) {}, true, 200},
        {"no snapshot", [](const std::vector<DWORD>&) { desktop().snapshotFails = true; }, false,
         0},
        {"no helper opens",
         [](const std::vector<DWORD>& helpers) {
             for (DWORD pid : helpers)
                 desktop().processes[pid].openable = false;
         },
         false, 0},
        {"no helper tells its times",
         [](const std::vector<DWORD>& helpers) {
             for (DWORD pid : helpers)
                 desktop().processes[pid].timesFail = true;
         },
         false, 0},
        {"one helper opens",
         [](const std::vector<DWORD>& helpers) {
             desktop().processes[helpers[0]].openable = false;
         },
         true, 100},
        {"no browser window", [](const std::vector<DWORD>&) { TargetWnd = nullptr; }, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop().snapshotFails = false;
        for (DWORD pid : helpers)
            desktop().EndProcess(pid);
        helpers = {Child(browserPid), Child(browserPid)};
        HWND window = TargetWnd;
        c.arrange(helpers);
        port->MarkBrowserWork();
        for (DWORD pid : helpers)
            desktop().Burn(pid, 100);
        desktop().Advance(200);
        capture::BrowserWork w = port->SampleBrowserWork();
        EXPECT_EQ(w.known, c.known);
        EXPECT_EQ(w.cpu, c.cpu);
        for (DWORD pid : helpers) {
            desktop().processes[pid].openable = true;
            desktop().processes[pid].timesFail = false;
        }
        TargetWnd = window;
    }
}

// A browser with no helper process yet is measured: nothing worked.
TEST_F(WorkTest, NoHelpersIsNoWork) {
    port->MarkBrowserWork();
    capture::BrowserWork w = Sample(0);
    EXPECT_TRUE(w.known);
    EXPECT_EQ(w.cpu, 0);
    EXPECT_EQ(w.fresh, 0);
}

// When the mark could not see the processes, the first look that can is the mark: the work of
// processes that ran before is not taken for work since.
TEST_F(WorkTest, AMarkThatSawNothingIsTakenAtTheFirstLookThatSees) {
    DWORD renderer = Child(browserPid);
    desktop().Burn(renderer, 500);
    desktop().Advance(500);
    desktop().snapshotFails = true;
    port->MarkBrowserWork();
    EXPECT_FALSE(port->SampleBrowserWork().known);
    desktop().snapshotFails = false;
    EXPECT_FALSE(port->SampleBrowserWork().known); // the mark, now
    desktop().Burn(renderer, 100);
    desktop().Advance(100);
    capture::BrowserWork w = port->SampleBrowserWork();
    EXPECT_TRUE(w.known);
    EXPECT_EQ(w.cpu, 100);
    EXPECT_EQ(w.fresh, 0);
}

} // namespace
