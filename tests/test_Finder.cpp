// The browser window finder: EnumWindowsProc over the simulated desktop's top-level windows,
// the exchange variable it writes, and the reading of that variable back as a handle.
#include "app/Unit1.h"
#include "vcl/Exception.h"
#include "winapi/sim/desktop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using sim::desktop;
using sim::H;

constexpr char16_t kEdgeDir[] = u"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\";
constexpr char16_t kEdgePath[] =
    u"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe";
constexpr uint32_t kContinue = 0xFFFFFFFFu;

std::string U8(std::u16string_view s) {
    return vcl::ToUtf8(s);
}

class FinderTest : public ::testing::Test {
protected:
    void SetUp() override { sim::Reset(); }
    // Every path through the finder closes the process handle it opened.
    void TearDown() override { EXPECT_EQ(desktop().OpenProcessHandles(), 0); }

    static DWORD Program(std::u16string image, bool openable = true) {
        return desktop().AddProcess(std::move(image), openable);
    }
    // A top-level window of the process below every window made before it, so that a scene
    // reads top to bottom in the order it is built.
    static HWND AddWindow(DWORD pid) {
        HWND h = desktop().AddForeignWindow(pid);
        desktop().PlaceAtBottom(h);
        return h;
    }
    static sim::Window& W(HWND h) { return desktop().Get(h); }
    static sim::Process& P(DWORD pid) { return desktop().processes.at(pid); }
    static int Opens(DWORD pid) { return P(pid).openCalls; }

    // One enumeration over the exchange variable, as the calling protocol runs it.
    static std::u16string Exchange(const std::u16string& name) {
        std::u16string exchange = name;
        EnumWindows(EnumWindowsProc, reinterpret_cast<LPARAM>(&exchange));
        return exchange;
    }
    static std::u16string Decimal(HWND h) {
        std::string s = std::to_string(sim::V(h));
        return {s.begin(), s.end()};
    }
};

// --- the image name ------------------------------------------------------------------------

struct NameCase {
    std::u16string target; // the exchange variable's text
    std::u16string image;  // the process's full image path
    bool found;
};

TEST_F(FinderTest, TheWholeFileNameMatchesTheTargetUpToCaseOfAToZ) {
    const std::u16string dir = kEdgeDir;
    const std::u16string long259 = u"C:\\" + std::u16string(259 - 3 - 11, u'a') + u"\\msedge.exe";
    const std::u16string long260 = u"C:\\" + std::u16string(260 - 3 - 11, u'a') + u"\\msedge.exe";
    const NameCase cases[] = {
        // letter case and the extension
        {u"MSEdge.exe", dir + u"msedge.exe", true},
        {u"msedge", dir + u"msedge.exe", true},
        {u"MSEDGE.EXE", dir + u"msedge.exe", true},
        {u"MSEdge.EXE", dir + u"msedge.exe", true},
        {u"msedge.exe", dir + u"MSEdge.exe", true},
        {u"MSEdge", dir + u"MSEDGE.EXE", true},
        {u"MSEdge.ex", dir + u"msedge.ex", false},
        {u"MSEdge.exe", dir + u"msedge", false},
        // names shorter than the extension, and the empty name
        {u"a", dir + u"A.exe", true},
        {u"exe", dir + u"exe.exe", true},
        {u"exe", dir + u"exe", false},
        {u"xe", dir + u"xe.exe", true},
        {u".EXE", dir + u".exe", true},
        {u"", dir + u".exe", true},
        {u"", dir + u"a.exe", false},
        // the whole file name must be equal
        {u"MSEdge.exe", dir + u"msedge.exe.bak", false},
        {u"MSEdge.exe", dir + u"oldmsedge.exe", false},
        {u"Edge", dir + u"msedge.exe", false},
        {u"MSEdge.exe", dir + u"msedge.exe.exe", false},
        // only A to Z are folded; every other character must be equal as it stands
        {u"\u00C9clair", dir + u"\u00E9clair.exe", false},
        {u"\u00E9clair", dir + u"\u00C9clair.exe", false},
        {u"\u00C9clair", dir + u"\u00C9CLAIR.EXE", true},
        {u"\u212Aey", dir + u"key.exe", false}, // KELVIN SIGN folds to k elsewhere
        {u"key", dir + u"\u212Aey.exe", false},
        {u"stra\u00DFe", dir + u"STRASSE.exe", false},
        {u"\uFF4Dsedge", dir + u"\uFF2Dsedge.exe", false}, // fullwidth m and M
        {u"@", dir + u"`.exe", false},                     // 0x40 and 0x60 sit beside A-Z
        {u"[", dir + u"{.exe", false},
        // the file name is what follows the last backslash or colon
        {u"msedge.exe", u"msedge.exe", true},
        {u"msedge.exe", u"C:msedge.exe", true},
        {u"msedge.exe", u"\\\\server\\share\\msedge.exe", true},
        {u"msedge.exe", u"C:\\a:b\\c:msedge.exe", true},
        {u"msedge.exe", u"C:\\Apps\\Edge/msedge.exe", false},
        {u"Edge/msedge.exe", u"C:\\Apps\\Edge/msedge.exe", true},
        {u"msedge.exe", u"/opt/edge/msedge.exe", false},
        {u"msedge.exe", u"C:\\Apps\\", false},
        // the path buffer holds 259 characters and the NUL
        {u"msedge.exe", long259, true},
        {u"msedge.exe", long260, false},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE("target \"" + U8(c.target) + "\", image \"" + U8(c.image) + "\"");
        sim::Reset();
        HWND h = AddWindow(Program(c.image));
        EXPECT_EQ(Exchange(c.target), c.found ? Decimal(h) : c.target);
        EXPECT_EQ(FindTopLevelWindowOf(c.target), c.found ? h : nullptr);
        EXPECT_EQ(desktop().OpenProcessHandles(), 0);
    }
}

// --- which window ----------------------------------------------------------------------------

TEST_F(FinderTest, TheTopmostMatchingWindowWinsAndLaterProcessesAreNeverOpened) {
    DWORD notepad = Program(u"C:\\Windows\\notepad.exe");
    DWORD first = Program(kEdgePath);
    DWORD second = Program(kEdgePath);
    AddWindow(notepad);
    HWND winner = AddWindow(first);
    AddWindow(first);
    AddWindow(second);

    EXPECT_EQ(FindTopLevelWindowOf(u"MSEdge.exe"), winner);
    EXPECT_EQ(Opens(notepad), 1);
    EXPECT_EQ(Opens(first), 1); // its second window was never examined
    EXPECT_EQ(Opens(second), 0);
}

TEST_F(FinderTest, ThousandsOfWindowsOfOneProgramOpenItOncePerSearch) {
    DWORD crowd = Program(u"C:\\Tools\\many.exe");
    DWORD unreadable = Program(kEdgePath, false);
    for (int i = 0; i < 5000; ++i)
        AddWindow(i % 2 ? crowd : unreadable);
    DWORD edge = Program(kEdgePath);
    HWND browser = AddWindow(edge);
    for (int search = 1; search <= 2; ++search) {
        EXPECT_EQ(FindTopLevelWindowOf(u"MSEdge.exe"), browser);
        EXPECT_EQ(Opens(crowd), search);
        EXPECT_EQ(Opens(unreadable), search);
        EXPECT_EQ(Opens(edge), search);
    }
}

// A window that is not an application's own main window on the screen: neither it nor its
// process is looked at, whether it is the program's only window or one above another.
struct WindowCase {
    const char* name;
    std::function<void(sim::Window&, HWND other)> arrange;
    bool qualifies;
};

TEST_F(FinderTest, OwnedInvisibleAndCloakedWindowsAreSkippedBeforeAnyProcessIsOpened) {
    const WindowCase cases[] = {
        {"plain", [](sim::Window&, HWND) {}, true},
        {"owned", [](sim::Window& w, HWND other) { w.owner = other; }, false},
        {"invisible", [](sim::Window& w, HWND) { w.style &= ~WS_VISIBLE; }, false},
        {"cloaked", [](sim::Window& w, HWND) { w.cloaked = true; }, false},
        {"owned, invisible and cloaked",
         [](sim::Window& w, HWND other) {
             w.owner = other;
             w.style &= ~WS_VISIBLE;
             w.cloaked = true;
         },
         false},
        // The cloak query fails and writes nothing: the window counts as shown.
        {"cloak query fails", [](sim::Window& w, HWND) { w.dwmFails = true; }, true},
    };
    for (const WindowCase& c : cases) {
        for (bool alone : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (alone ? ", the only window" : ", above another"));
            sim::Reset();
            DWORD host = Program(u"C:\\Windows\\explorer.exe");
            DWORD flagged = Program(kEdgePath);
            DWORD other = alone ? 0 : Program(kEdgePath);
            HWND h = AddWindow(flagged);
            HWND below = alone ? nullptr : AddWindow(other);
            HWND hostWnd = AddWindow(host);
            c.arrange(W(h), hostWnd);

            EXPECT_EQ(FindTopLevelWindowOf(u"MSEdge.exe"), c.qualifies ? h : below);
            EXPECT_EQ(Opens(flagged), c.qualifies ? 1 : 0);
            EXPECT_TRUE(alone || Opens(other) == (c.qualifies ? 0 : 1));
            EXPECT_EQ(desktop().OpenProcessHandles(), 0);
        }
    }
}

// A process whose image cannot be read is passed over, and the enumeration goes on.
struct ProcessCase {
    const char* name;
    std::function<void(DWORD pid)> arrange;
    int opens; // OpenProcess calls on the skipped process
};

TEST_F(FinderTest, AProcessThatCannotBeReadIsSkippedAndALaterWindowFound) {
    const ProcessCase cases[] = {
        {"cannot be opened", [](DWORD pid) { P(pid).openable = false; }, 1},
        {"image query fails", [](DWORD pid) { P(pid).queryFails = true; }, 1},
        {"has ended", [](DWORD pid) { desktop().processes.erase(pid); }, -1},
    };
    for (const ProcessCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Reset();
        DWORD skipped = Program(kEdgePath);
        DWORD found = Program(kEdgePath);
        AddWindow(skipped);
        HWND later = AddWindow(found);
        c.arrange(skipped);

        EXPECT_EQ(FindTopLevelWindowOf(u"MSEdge.exe"), later);
        EXPECT_TRUE(c.opens < 0 || Opens(skipped) == c.opens) << Opens(skipped);
        EXPECT_EQ(Opens(found), 1);
        EXPECT_EQ(desktop().OpenProcessHandles(), 0);
    }
}

TEST_F(FinderTest, AnExceptionInTheImageQueryLeavesTheFinderWithTheHandleClosed) {
    DWORD throws = Program(kEdgePath);
    DWORD later = Program(kEdgePath);
    HWND first = AddWindow(throws);
    AddWindow(later);
    P(throws).queryThrows = true;

    EXPECT_THROW(FindTopLevelWindowOf(u"MSEdge.exe"), std::runtime_error);
    EXPECT_EQ(desktop().OpenProcessHandles(), 0);
    EXPECT_EQ(Opens(later), 0); // the exception ended the enumeration

    // The next search starts clean.
    P(throws).queryThrows = false;
    EXPECT_EQ(FindTopLevelWindowOf(u"MSEdge.exe"), first);
}

// --- the exchange variable and the callback's result -----------------------------------------

TEST_F(FinderTest, TheCallbackStopsOnlyWhenItWroteAndOtherwiseKeepsTheName) {
    struct Case {
        const char* name;
        std::function<void(HWND, DWORD)> arrange;
        bool match;
    };
    const Case cases[] = {
        {"match", [](HWND, DWORD) {}, true},
        {"other image", [](HWND, DWORD pid) { P(pid).image = u"C:\\Windows\\notepad.exe"; }, false},
        {"owned", [](HWND h, DWORD) { W(h).owner = H(0x4242); }, false},
        {"invisible", [](HWND h, DWORD) { W(h).style &= ~WS_VISIBLE; }, false},
        {"cloaked", [](HWND h, DWORD) { W(h).cloaked = true; }, false},
        {"unopenable", [](HWND, DWORD pid) { P(pid).openable = false; }, false},
        {"query fails", [](HWND, DWORD pid) { P(pid).queryFails = true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Reset();
        DWORD pid = Program(kEdgePath);
        HWND h = AddWindow(pid);
        c.arrange(h, pid);
        // A name that the finder lower-cases and completes for itself, never in the variable.
        std::u16string exchange = u"MSEdge";
        BOOL result = EnumWindowsProc(h, reinterpret_cast<LPARAM>(&exchange));
        EXPECT_EQ(static_cast<uint32_t>(result), c.match ? 0u : kContinue);
        EXPECT_EQ(exchange, c.match ? Decimal(h) : u"MSEdge");
        EXPECT_EQ(desktop().OpenProcessHandles(), 0);
    }
}

TEST_F(FinderTest, NoMatchingWindowKeepsTheNameAndReadsAsZero) {
    AddWindow(Program(u"C:\\Windows\\notepad.exe"));
    AddWindow(Program(u"C:\\Tools\\MSEdge.exe.lnk"));
    EXPECT_EQ(Exchange(u"MSEdge.exe"), u"MSEdge.exe");
    EXPECT_EQ(FindTopLevelWindowOf(u"MSEdge.exe"), nullptr);
}

// Handles at and above 2^31 are written unsigned and read back as the same handle.
TEST_F(FinderTest, EveryHandleValueIsWrittenAsUnsignedDecimalAndReadBack) {
    struct Case {
        uint32_t value;
        std::u16string text;
    };
    const Case cases[] = {
        {0x0001001Au, u"65562"},
        {0x7FFFFFFEu, u"2147483646"},
        {0x80000000u, u"2147483648"},
        {0xFFFFFFFEu, u"4294967294"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.text));
        sim::Reset();
        desktop().forcedNextHandle = c.value;
        HWND h = AddWindow(Program(kEdgePath));
        ASSERT_EQ(sim::V(h), c.value);
        EXPECT_EQ(Exchange(u"MSEdge.exe"), c.text);
        EXPECT_EQ(ReadHandleText(c.text), h);
        EXPECT_EQ(FindTopLevelWindowOf(u"MSEdge.exe"), h);
    }
}

TEST(ReadHandleText, TheWholeTextMustBeADecimalNumberOfAtMost32Bits) {
    struct Case {
        std::u16string text;
        uint32_t value;
    };
    const Case cases[] = {
        {u"1", 1},
        {u"65562", 65562},
        {u"2147483648", 0x80000000u},
        {u"4294967295", 0xFFFFFFFFu},
        {u"0004294967295", 0xFFFFFFFFu},
        {u"4294967296", 0},
        {u"42949672950", 0},
        {u"99999999999999999999999", 0},
        {u"0", 0},
        {u"", 0},
        {u"MSEdge.exe", 0},
        {u"12a", 0},
        {u" 12", 0},
        {u"12 ", 0},
        {u"+12", 0},
        {u"-1", 0},
        {u"0x10", 0},
        {u"\uFF11\uFF12", 0}, // fullwidth digits
        {u"\u0661\u0662", 0}, // Arabic-Indic digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + U8(c.text) + "\"");
        EXPECT_EQ(sim::V(ReadHandleText(c.text)), c.value);
    }
}

} // namespace
