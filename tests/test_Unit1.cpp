// The capture workflow: TForm1 from its description in the simulated desktop, driven by a
// press of Button1 and by clipboard changes, against the simulated browser.
#include "CaptureFixture.h"
#include "app/CapturePort.h"
#include "app/Unit1.h"
#include "capture/Messages.h"
#include "vcl/LineBreaks.h"
#include "vcl/TApplication.h"
#include "vcl/TClipboard.h"
#include "winapi/sim/browser.h"
#include "winapi/sim/desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using sim::Call;
using sim::desktop;
using sim::Window;

// The page uses bare LF at its four line ends, and kPageShown is the same text with CRLF.
// Comparing the text box with kPageShown therefore checks two things at once: the whole source
// arrived, and its line breaks were converted.
constexpr char16_t kPage[] = u"<html>\n<head><title>t</title></head>\n<body>x</body>\n</html>\n";
constexpr char16_t kPageShown[] =
    u"<html>\r\n<head><title>t</title></head>\r\n<body>x</body>\r\n</html>\r\n";
// With these flags a window position call changes only the stacking order. The expected journals
// compare flags exactly, so a call that also moved, resized or activated the form would not match.
constexpr DWORD kFlagsNoMoveNoSizeNoActivate = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;

// The key events of Ctrl+<key> on the US layout, with the layout's scan codes.
std::vector<Call> CtrlKey(BYTE vk, BYTE scan) {
    // Ctrl goes down first and up last, so the key is pressed while Ctrl is held. Callers compare
    // these four events in order with the recorded journal.
    return {Call::KeyEvent(VK_CONTROL, 0x1D, 0), Call::KeyEvent(vk, scan, 0),
            Call::KeyEvent(vk, scan, KEYEVENTF_KEYUP),
            Call::KeyEvent(VK_CONTROL, 0x1D, KEYEVENTF_KEYUP)};
}

// The two arguments must be different vectors, because inserting a vector's own range into itself
// is undefined.
void Append(std::vector<Call>& to, const std::vector<Call>& calls) {
    to.insert(to.end(), calls.begin(), calls.end());
}

using CaptureTest = CaptureFixture;

// The copy is made before Start so that the form begins with foreign text already on the
// clipboard. That text is not a change the form has seen, so the memo must keep its initial
// content.
TEST_F(CaptureTest, StartsWithTheDescribedWindow) {
    sim::OtherProgram editor;
    editor.Copy(u"on the clipboard before the start");
    Start();

    Window& form = desktop().Get(Form());
    EXPECT_EQ(form.text, u"Form1");
    EXPECT_EQ(form.className, u"TForm1");
    RECT client;
    GetClientRect(Form(), &client);
    EXPECT_EQ(client.right, 1212);
    EXPECT_EQ(client.bottom, 580);
    // Centred on the 1920 x 1080 screen.
    int width = form.rect.right - form.rect.left, height = form.rect.bottom - form.rect.top;
    // The outer window size is centred, not the 1212 x 580 client area. Integer division here has
    // to round the same way as the form's placement, or an odd size would differ by one pixel.
    EXPECT_EQ(form.rect.left, (1920 - width) / 2);
    EXPECT_EQ(form.rect.top, (1080 - height) / 2);
    EXPECT_TRUE(form.exStyle & WS_EX_APPWINDOW);
    EXPECT_FALSE(Topmost());

    Window& button = desktop().Get(Form1->Button1->Handle());
    EXPECT_EQ(button.className, u"BUTTON");
    EXPECT_EQ(button.text, u"Button1");
    // Child rectangles are relative to the form's client area, not the screen: the button runs
    // from 10 to 85 and from 10 to 35, which is 75 x 25, wherever the form stands.
    EXPECT_EQ(button.rect.left, 10);
    EXPECT_EQ(button.rect.top, 10);
    EXPECT_EQ(button.rect.right, 85);
    EXPECT_EQ(button.rect.bottom, 35);
    const sim::Font* buttonFont = desktop().FontOf(button.font);
    ASSERT_NE(buttonFont, nullptr);
    EXPECT_EQ(buttonFont->face, u"Tahoma");
    // A negative font height gives the character height in pixels without internal leading. At 96
    // dpi, 8 points is 8 * 96 / 72 = 10.67, rounded to 11.
    EXPECT_EQ(buttonFont->height, -11);
    EXPECT_EQ(buttonFont->charset, static_cast<DWORD>(DEFAULT_CHARSET));

    Window& memo = desktop().Get(Form1->Memo1->Handle());
    EXPECT_EQ(memo.className, u"EDIT");
    EXPECT_EQ(memo.rect.left, 0);
    // The memo starts 4 pixels below the button's bottom edge at 35 and fills the rest of the
    // client area, 580 - 39 = 541 pixels high.
    EXPECT_EQ(memo.rect.top, 39);
    EXPECT_EQ(memo.rect.right, 1212);
    EXPECT_EQ(memo.rect.bottom, 580);
    DWORD wanted = ES_MULTILINE | ES_WANTRETURN | WS_HSCROLL | WS_VSCROLL | WS_CHILD | WS_VISIBLE;
    // Comparing the masked style with the whole mask requires all six bits; testing the masked
    // value for truth would pass with just one of them set.
    EXPECT_EQ(memo.style & wanted, wanted);
    EXPECT_FALSE(memo.style & ES_AUTOHSCROLL) << "word wrap is on";
    EXPECT_EQ(memo.editLimit, SIZE_MAX) << "the text limit is raised to the largest";
    const sim::Font* memoFont = desktop().FontOf(memo.font);
    ASSERT_NE(memoFont, nullptr);
    EXPECT_EQ(memoFont->face, u"Courier New");
    EXPECT_EQ(memoFont->height, -15);
    EXPECT_EQ(memoFont->charset, static_cast<DWORD>(ANSI_CHARSET));
    // The text on the clipboard at the start never reaches the text box.
    EXPECT_EQ(MemoText(), u"Memo1\r\n");
    // The second look at the memo comes after pending messages have run, so a late update from a
    // queued notification would show up as well.
    Pump();
    EXPECT_EQ(MemoText(), u"Memo1\r\n");
    EXPECT_EQ(KeysSent(), 0u);
}

TEST_F(CaptureTest, PressCapturesThePageSource) {
    sim::SimBrowser browser(kPage);
    // The journal compared below holds calls but not when each shortcut arrived, so the times are
    // collected separately.
    std::vector<DWORD> at; // when each shortcut reached the browser
    browser.onShortcut = [&](const std::string&) { at.push_back(desktop().now); };
    Start();
    HWND f = Form();
    ASSERT_EQ(desktop().foreground, f) << "the press comes with our own window in front";

    ASSERT_TRUE(Capture());
    // The browser is brought forward and gets each key only once it is in front.
    std::vector<Call> calls = {Call::Pos(f, HWND_TOPMOST, kFlagsNoMoveNoSizeNoActivate),
                               Call::SetForeground(browser.hwnd()),
                               Call::SetForeground(browser.hwnd())};
    Append(calls, CtrlKey('U', 0x16));
    calls.push_back(Call::Pause(10));
    Append(calls, CtrlKey('A', 0x1E));
    calls.push_back(Call::Pause(10));
    Append(calls, CtrlKey('C', 0x2E));
    calls.push_back(Call::Pause(10));
    // The browser is put in front again before Ctrl+F4, because keystrokes go to the foreground
    // window. The form returns to the front only after the tab is closed, and gives up its topmost
    // place last.
    calls.push_back(Call::SetForeground(browser.hwnd()));
    Append(calls, CtrlKey(VK_F4, 0x3E));
    Append(calls, {Call::Pause(10), Call::SetForeground(f),
                   Call::Pos(f, HWND_NOTOPMOST, kFlagsNoMoveNoSizeNoActivate)});
    // The whole journal is compared, so an extra, missing or reordered call fails here even if the
    // captured text is right.
    EXPECT_EQ(desktop().journal, calls) << sim::Describe(desktop().journal);
    EXPECT_EQ(TargetWnd, browser.hwnd());
    EXPECT_EQ(MemoText(), kPageShown);
    EXPECT_FALSE(Topmost());
    EXPECT_EQ(desktop().foreground, f);
    EXPECT_EQ(browser.shortcuts,
              (std::vector<std::string>{"Ctrl+U", "Ctrl+A", "Ctrl+C", "Ctrl+F4"}));
    ASSERT_EQ(at.size(), 4u);
    // The journal shows only a 10 ms pause between these two shortcuts, so the rest of the wait
    // has to pass without being recorded as a pause.
    EXPECT_GE(at[1] - at[0], 100u) << "Ctrl+A no earlier than 100 ms after Ctrl+U";
    EXPECT_EQ(browser.tabs.size(), 1u) << "only the source tab was closed";
    EXPECT_TRUE(desktop().messageBoxes.empty());
    EXPECT_EQ(Form1->Caption(), u"Form1");
}

TEST_F(CaptureTest, APressRightAtTheEndOfACaptureStaysOnTop) {
    // The end of a capture leaves the topmost state by a posted message; a press that comes
    // before it is taken in begins a capture that keeps Form1 on top.
    sim::SimBrowser browser(kPage);
    Start();
    Press();
    // RunUntil stops as soon as Capturing turns false, which leaves the posted message that ends
    // the topmost state still waiting. That is the moment the second press needs.
    ASSERT_TRUE(sim::desktop().RunUntil([] { return !Form1->Capturing(); }, 120000));
    Press();
    ASSERT_TRUE(Form1->Capturing());
    // This delivers the first capture's leftover message while the second capture is running; it
    // must not take the form off the top.
    Pump();
    EXPECT_TRUE(Topmost());
    ASSERT_TRUE(RunCapture());
    EXPECT_FALSE(Topmost());
    EXPECT_EQ(MemoText(), kPageShown);
}

// The editor has a window but must not be taken for a browser, so TargetWnd stays null. The press
// still empties the text box and the clipboard, which is why old text is put in both first.
TEST_F(CaptureTest, PressWithoutBrowserSaysSoAndEndsTopmost) {
    sim::OtherProgram editor;
    Start();
    editor.Copy(u"old text");
    Pump();
    ASSERT_EQ(MemoText(), u"old text");

    ASSERT_TRUE(Capture());
    EXPECT_EQ(TargetWnd, nullptr);
    EXPECT_EQ(MemoText(), u"");
    EXPECT_FALSE(desktop().ClipHas(CF_TEXT));
    EXPECT_FALSE(Topmost());
    EXPECT_EQ(KeysSent(), 0u);
    ASSERT_EQ(desktop().messageBoxes.size(), 1u);
    EXPECT_EQ(desktop().messageBoxes[0].text, capture::kNoBrowser);
}

TEST_F(CaptureTest, CopiesOutsideACaptureSendNoKeystroke) {
    sim::SimBrowser browser(kPage);
    sim::OtherProgram editor;
    Start();

    // Before any press.
    editor.Copy(u"first");
    Pump();
    EXPECT_EQ(MemoText(), u"first");
    EXPECT_EQ(KeysSent(), 0u);

    // After a whole capture: the browser's tab must not be closed by another program's copy.
    ASSERT_TRUE(Capture());
    ASSERT_EQ(MemoText(), kPageShown);
    // KeysSent counts from the journal, so the capture's own keystrokes are cleared before the
    // later copy is judged.
    desktop().ClearJournal();
    editor.Copy(u"later\ncopy");
    // A full second is run, not just the pending messages, so that a delayed reaction would also
    // be caught.
    desktop().RunFor(1000);
    EXPECT_EQ(MemoText(), u"later\r\ncopy");
    EXPECT_EQ(KeysSent(), 0u);
    // The one closed tab is the source tab of the capture itself; a count of 2 would mean the
    // editor's copy had closed another.
    EXPECT_EQ(browser.tabsClosed, 1);
    EXPECT_EQ(desktop().foreground, Form());
}

TEST_F(CaptureTest, AnotherCopyDuringACaptureShowsAndTheCaptureGoesOn) {
    sim::SimBrowser browser(kPage);
    sim::OtherProgram editor;
    browser.readyDelay = 0xFFFFFFF; // the source tab opens but does not copy yet
    Start();
    Press();
    desktop().RunFor(300);
    editor.Copy(u"meanwhile");
    desktop().RunFor(100);
    EXPECT_EQ(MemoText(), u"meanwhile");
    EXPECT_TRUE(Topmost()) << "the capture goes on";
    // The editor's copy is shown but must not count as the browser's answer; otherwise the source
    // tab would be closed before its text was taken.
    EXPECT_EQ(std::count(browser.shortcuts.begin(), browser.shortcuts.end(), "Ctrl+F4"), 0);

    // The browser's own copy, at a later try, still ends the capture.
    browser.readyDelay = 0;
    // With the delay gone, a repeated attempt gets the page. Ctrl+F4 as the last shortcut shows
    // that nothing more is sent once the tab is closed.
    ASSERT_TRUE(RunCapture());
    EXPECT_EQ(MemoText(), kPageShown);
    EXPECT_EQ(browser.shortcuts.back(), "Ctrl+F4");
    EXPECT_EQ(browser.tabs.size(), 1u);
}

// One Ctrl+C raises two clipboard changes here. If both were treated as the end of the capture,
// the second Ctrl+F4 would close the tab that was open before the press.
TEST_F(CaptureTest, ACopyThatRaisesTwoChangesClosesOneTab) {
    sim::SimBrowser browser(kPage);
    browser.copiesPerCopy = 2;
    Start();
    ASSERT_TRUE(Capture());
    EXPECT_EQ(browser.copies, 2);
    EXPECT_EQ(MemoText(), kPageShown);
    EXPECT_EQ(std::count(browser.shortcuts.begin(), browser.shortcuts.end(), "Ctrl+F4"), 1);
    EXPECT_EQ(browser.tabs.size(), 1u);
    EXPECT_EQ(browser.tabsClosed, 1);
}

// When the attempts run out, the capture still has to close the source tab it opened, leave the
// topmost state and report once. The text box stays empty because the press cleared it.
TEST_F(CaptureTest, ABrowserThatNeverCopiesEndsWithAMessageAndItsSourceTabClosed) {
    sim::SimBrowser browser(kPage);
    browser.readyDelay = 0xFFFFFFF; // the source tab opens but never copies
    Start();
    ASSERT_TRUE(Capture());
    // The source tab that the capture opened, and no other.
    EXPECT_EQ(std::count(browser.shortcuts.begin(), browser.shortcuts.end(), "Ctrl+F4"), 1);
    EXPECT_EQ(browser.tabs.size(), 1u);
    ASSERT_EQ(desktop().messageBoxes.size(), 1u);
    EXPECT_EQ(desktop().messageBoxes[0].text, capture::kNothingCopied);
    EXPECT_FALSE(Topmost());
    EXPECT_EQ(MemoText(), u"");
    // The browser's later copy shows like any other and closes nothing.
    browser.readyDelay = 0;
    // This copy comes from the same browser window as a captured one would. Only the fact that no
    // capture is running keeps it from sending Ctrl+F4.
    desktop().CopyText(browser.clipboardWindow(), u"later");
    desktop().RunFor(1000);
    EXPECT_EQ(MemoText(), u"later");
    EXPECT_EQ(browser.tabs.size(), 1u);
}

TEST_F(CaptureTest, TheBrowserClosedDuringTheCaptureSendsNoKeystroke) {
    sim::SimBrowser browser(kPage);
    sim::OtherProgram editor;
    browser.inert = true;
    Start();
    Press();
    desktop().RunFor(400);
    browser.Close();
    // The editor is put in front by hand, so a stray keystroke would land in it and appear in
    // keysDown.
    desktop().foreground = editor.hwnd();
    // Keys sent while the browser was still open are legitimate, so they are dropped before
    // counting.
    desktop().ClearJournal();
    ASSERT_TRUE(RunCapture());
    EXPECT_EQ(KeysSent(), 0u);
    EXPECT_TRUE(editor.keysDown.empty());
    ASSERT_EQ(desktop().messageBoxes.size(), 1u);
    EXPECT_EQ(desktop().messageBoxes[0].text, capture::kBrowserClosed);
    EXPECT_FALSE(Topmost());
}

// A picture raises a clipboard change with no text. An empty journal shows that the form makes no
// recorded call for it, and the memo keeps its text.
TEST_F(CaptureTest, AChangeWithoutTextDoesNothing) {
    sim::OtherProgram editor;
    Start();
    desktop().ClearJournal();
    editor.CopyPicture();
    desktop().RunFor(100);
    EXPECT_TRUE(desktop().journal.empty()) << sim::Describe(desktop().journal);
    EXPECT_EQ(MemoText(), u"Memo1\r\n");
}

TEST_F(CaptureTest, LineBreaksBecomeCrLf) {
    // CRLF counts as one break, while a lone CR or LF is one each. In the fourth case LF, CR and
    // CRLF follow each other and give three breaks; in the fifth, two LFs stay two breaks, so
    // blank lines survive.
    struct Case {
        std::u16string copied, shown;
    } cases[] = {
        {u"a\nb", u"a\r\nb"},
        {u"a\rb", u"a\r\nb"},
        {u"a\r\nb", u"a\r\nb"},
        {u"\n\r\r\n", u"\r\n\r\n\r\n"},
        {u"a\n\nb\r", u"a\r\n\r\nb\r\n"},
        {u"\r", u"\r\n"},
        {u"", u""},
    };
    sim::OtherProgram editor;
    Start();
    for (const Case& c : cases) {
        // The memo is reset before each copy because the first three cases expect the same text.
        // Without the reset, a copy that was ignored would pass on the previous result.
        Form1->Memo1->Lines().SetText(u"-");
        editor.Copy(c.copied);
        Pump();
        EXPECT_EQ(MemoText(), c.shown);
    }
}

// The second copy differs on the clipboard but equals the memo once line breaks are converted. The
// comparison must therefore use the converted text, and setTextCount must not grow.
TEST_F(CaptureTest, TheSameTextIsNotSetAgain) {
    sim::OtherProgram editor;
    Start();
    editor.Copy(u"a\nb");
    Pump();
    int sets = desktop().Get(Form1->Memo1->Handle()).setTextCount;
    editor.Copy(u"a\r\nb");
    Pump();
    EXPECT_EQ(desktop().Get(Form1->Memo1->Handle()).setTextCount, sets);
    EXPECT_EQ(MemoText(), u"a\r\nb");
}

TEST_F(CaptureTest, ClipboardHeldAtThePressEndsThePress) {
    sim::SimBrowser browser(kPage);
    sim::OtherProgram holder;
    Start();
    desktop().HoldClipboard(holder.hwnd());
    Press();
    // The message is there directly after the press, with no pumping in between. The memo still
    // holds its first text and TargetWnd is null, so the press gives up before it clears the text
    // or records a browser.
    ASSERT_EQ(desktop().messageBoxes.size(), 1u);
    EXPECT_NE(desktop().messageBoxes[0].text.find(u"clipboard"), std::u16string::npos);
    EXPECT_EQ(MemoText(), u"Memo1\r\n");
    EXPECT_FALSE(Topmost());
    EXPECT_EQ(TargetWnd, nullptr);
    EXPECT_FALSE(Form1->Capturing());
    desktop().RunFor(1000);
    EXPECT_EQ(KeysSent(), 0u);

    // The program goes on: the next press captures.
    desktop().ReleaseClipboard();
    ASSERT_TRUE(Capture());
    EXPECT_EQ(MemoText(), kPageShown);
    // Still one message box, the one from the failed press: the successful capture adds none.
    EXPECT_EQ(desktop().messageBoxes.size(), 1u);
}

TEST_F(CaptureTest, ACopyHeldByAnotherProgramIsTakenAtTheNextTry) {
    sim::SimBrowser browser(kPage);
    sim::OtherProgram holder;
    bool held = false;
    // Another program opens the clipboard right after the browser's first copy, for a while.
    browser.onShortcut = [&](const std::string& s) {
        // The flag limits the hold to the first Ctrl+C. Without it each repeated attempt would
        // find the clipboard taken again and the capture could not succeed.
        if (s == "Ctrl+C" && !held) {
            held = true;
            desktop().HoldClipboard(holder.hwnd());
            desktop().After(700, [] { desktop().ReleaseClipboard(); });
        }
    };
    Start();
    ASSERT_TRUE(Capture());
    EXPECT_EQ(MemoText(), kPageShown);
    // Only a lower bound is checked, since the number of attempts that fit into the 700 ms hold is
    // not the point. The tab must still be closed exactly once, after the text was taken.
    EXPECT_GE(std::count(browser.shortcuts.begin(), browser.shortcuts.end(), "Ctrl+C"), 2);
    EXPECT_EQ(std::count(browser.shortcuts.begin(), browser.shortcuts.end(), "Ctrl+F4"), 1);
    EXPECT_TRUE(desktop().messageBoxes.empty());
    EXPECT_FALSE(Topmost());
}

TEST_F(CaptureTest, TextTheMemoCannotTakeIsAnErrorAndEndsTopmost) {
    sim::SimBrowser browser(kPage);
    Start();
    // The page is far longer than 10 characters, so setting the memo text fails at the end of the
    // capture. The source tab must be closed and the topmost state ended despite that error.
    desktop().editCapacity = 10;
    ASSERT_TRUE(Capture());
    ASSERT_EQ(desktop().messageBoxes.size(), 1u);
    EXPECT_EQ(desktop().messageBoxes[0].text, u"Text exceeds memo capacity.");
    EXPECT_FALSE(Topmost());
    EXPECT_EQ(browser.tabs.size(), 1u);
}

TEST_F(CaptureTest, AResizeKeepsTheMemoBelowTheButtonStrip) {
    Start();
    RECT window;
    GetWindowRect(Form(), &window);
    // The changes add up, since the window rectangle is carried from step to step. Client widths
    // run 1212, 1412, 1012, 1212 and heights 580, 680, 380, 580, so the form grows, shrinks below
    // its first size and returns to it.
    struct Size {
        int dw, dh;
    } sizes[] = {{+200, +100}, {-400, -300}, {+200, +200}};
    for (const Size& s : sizes) {
        window.right += s.dw;
        window.bottom += s.dh;
        MoveWindow(Form(), window.left, window.top, window.right - window.left,
                   window.bottom - window.top, TRUE);
        RECT client;
        GetClientRect(Form(), &client);
        Window& memo = desktop().Get(Form1->Memo1->Handle());
        EXPECT_EQ(memo.rect.left, 0);
        EXPECT_EQ(memo.rect.top, 39);
        EXPECT_EQ(memo.rect.right, client.right);
        EXPECT_EQ(memo.rect.bottom, client.bottom);
        Window& button = desktop().Get(Form1->Button1->Handle());
        EXPECT_EQ(button.rect.left, 10);
        EXPECT_EQ(button.rect.top, 10);
    }
}

TEST_F(CaptureTest, APageOfSeveralMegabytesLandsWhole) {
    std::u16string page = u"<html><body>\n";
    // Each line is 17 UTF-16 units, so passing 6,291,456 units takes about 370,000 lines. The two
    // letters outside ASCII would show damage if the text went through a narrower encoding.
    for (int i = 0; page.size() < 6 * 1024 * 1024; ++i)
        page += u"<p>line " + std::u16string(1, char16_t(u'a' + i % 26)) + u" \u00e9\u4e2d</p>\n";
    page += u"</body></html>\n";
    sim::SimBrowser browser(page);
    Start();
    ASSERT_TRUE(Capture());
    // This checks that nothing is lost or cut off in a large text. The conversion rules themselves
    // are pinned by the literal cases in LineBreaksBecomeCrLf.
    EXPECT_EQ(MemoText(), vcl::NormalizeLineBreaks(page));
    EXPECT_TRUE(desktop().messageBoxes.empty());
}

TEST_F(CaptureTest, CentringNeverLeavesTheWindowLeftOfOrAboveTheDesktop) {
    // The screen must be shrunk before Start, when the form is placed. Its client area alone is
    // 1212 wide, so plain centring would give at most (800 - 1212) / 2 = -206; the left edge must
    // be held at 0 instead.
    desktop().screenWidth = 800;
    desktop().screenHeight = 600;
    Start();
    Window& form = desktop().Get(Form());
    EXPECT_EQ(form.rect.left, 0);
    EXPECT_EQ(form.rect.top, 0);
}

} // namespace

namespace {

// Where the system hands our thread a clipboard notification inside keybd_event (another
// program has a low-level keyboard hook), that change must wait until the keys are out: a
// handler run in the middle would move the foreground to the form between Ctrl down and up.
TEST_F(CaptureTest, AChangeNotifiedWhileKeysPlayWaitsUntilTheyAreOut) {
    sim::SimBrowser browser(kPage);
    sim::OtherProgram editor;
    browser.onShortcut = [&](const std::string& s) {
        // The editor copies during Ctrl+U and Ctrl+A but not during Ctrl+C, so the browser's page
        // remains the last text on the clipboard.
        if (s == "Ctrl+U" || s == "Ctrl+A")
            editor.Copy(u"copied meanwhile");
    };
    Start();
    desktop().sentDuringInput = true;
    ASSERT_TRUE(Capture());
    // Between a key down and its key up nothing else happens.
    int held = 0;
    // For one shortcut the count runs 1, 2, 1, 0: Ctrl down, key down, key up, Ctrl up. A window
    // call or pause recorded while it is above 0 means that something ran between the key events.
    for (const Call& c : desktop().journal)
        if (c.kind == Call::Key)
            held += (c.flags & KEYEVENTF_KEYUP) ? -1 : 1;
        else
            EXPECT_EQ(held, 0) << "inside the keystrokes: " << sim::Describe(c);
    // Each shortcut appears exactly once, so the editor's copies neither caused a repeated attempt
    // nor closed a tab early.
    EXPECT_EQ(browser.shortcuts,
              (std::vector<std::string>{"Ctrl+U", "Ctrl+A", "Ctrl+C", "Ctrl+F4"}));
    EXPECT_EQ(browser.tabs.size(), 1u);
    EXPECT_EQ(MemoText(), kPageShown);
    EXPECT_FALSE(Topmost());
}

// A system out of resources: a capture that cannot set its wake-up timer ends with a message,
// its own source tab closed where it was in front, and no key after the failure but that
// Ctrl+F4; it never waits for a wake-up that cannot come.
TEST_F(CaptureTest, ARefusedTimerEndsTheCaptureWithAMessage) {
    // The shortcut after which every timer is refused ("": from the press on).
    for (const std::string failsAfter : {"", "Ctrl+U", "Ctrl+C"}) {
        SCOPED_TRACE("timers refused after " + failsAfter);
        TearDown();
        SetUp();
        sim::SimBrowser browser(kPage);
        std::vector<std::string> afterFailure;
        bool failing = false;
        browser.onShortcut = [&](const std::string& s) {
            if (failing)
                afterFailure.push_back(s);
            if (s == failsAfter) {
                failing = true;
                desktop().failTimers = 1 << 20;
            }
        };
        Start();
        if (failsAfter.empty()) {
            failing = true;
            desktop().failTimers = 1 << 20;
        }
        ASSERT_TRUE(Capture()) << "the capture waits for ever";
        ASSERT_EQ(desktop().messageBoxes.size(), 1u);
        EXPECT_EQ(desktop().messageBoxes[0].text, app::kTimerRefused);
        EXPECT_TRUE(afterFailure.empty() || afterFailure == std::vector<std::string>{"Ctrl+F4"})
            << afterFailure.size() << " shortcuts after the failure";
        desktop().RunFor(5000); // a source tab asked for before the failure opens meanwhile
        EXPECT_EQ(browser.tabs.size(), 1u) << "the capture's source tab is left open";
        EXPECT_FALSE(Topmost());
        EXPECT_EQ(Form1->Caption(), u"Form1");
        desktop().failTimers = 0;
    }
}

// The clipboard's worker could not be started (no thread, no event): a press is refused with
// a message, and no key goes to the browser.
TEST_F(CaptureTest, AClipboardWorkerThatCannotStartRefusesThePress) {
    for (int sim::Desktop::*refused : {&sim::Desktop::failThreads, &sim::Desktop::failEvents}) {
        TearDown();
        SetUp();
        sim::SimBrowser browser(kPage);
        desktop().*refused = 1;
        Start();
        ASSERT_TRUE(Capture());
        EXPECT_EQ(KeysSent(), 0u);
        EXPECT_TRUE(browser.shortcuts.empty());
        ASSERT_EQ(desktop().messageBoxes.size(), 1u);
        EXPECT_EQ(desktop().messageBoxes[0].text, app::kWorkerMissing);
        EXPECT_FALSE(Topmost());
    }
}

} // namespace
