// The capture workflow: TForm1 from its description in the simulated desktop, driven by a
// press of Button1 and by clipboard changes, against the simulated browser.
#include "CaptureFixture.h"
#include "app/Unit1.h"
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

constexpr char16_t kPage[] = u"<html>\n<head><title>t</title></head>\n<body>x</body>\n</html>\n";
constexpr char16_t kPageShown[] =
    u"<html>\r\n<head><title>t</title></head>\r\n<body>x</body>\r\n</html>\r\n";
constexpr DWORD kFlagsNoMoveNoSizeNoActivate = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;

// The key events of Ctrl+<key> on the US layout, with the layout's scan codes.
std::vector<Call> CtrlKey(BYTE vk, BYTE scan) {
    return {Call::KeyEvent(VK_CONTROL, 0x1D, 0), Call::KeyEvent(vk, scan, 0),
            Call::KeyEvent(vk, scan, KEYEVENTF_KEYUP),
            Call::KeyEvent(VK_CONTROL, 0x1D, KEYEVENTF_KEYUP)};
}

void Append(std::vector<Call>& to, const std::vector<Call>& calls) {
    to.insert(to.end(), calls.begin(), calls.end());
}

using CaptureTest = CaptureFixture;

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
    EXPECT_EQ(form.rect.left, (1920 - width) / 2);
    EXPECT_EQ(form.rect.top, (1080 - height) / 2);
    EXPECT_TRUE(form.exStyle & WS_EX_APPWINDOW);
    EXPECT_FALSE(Topmost());

    Window& button = desktop().Get(Form1->Button1->Handle());
    EXPECT_EQ(button.className, u"BUTTON");
    EXPECT_EQ(button.text, u"Button1");
    EXPECT_EQ(button.rect.left, 10);
    EXPECT_EQ(button.rect.top, 10);
    EXPECT_EQ(button.rect.right, 85);
    EXPECT_EQ(button.rect.bottom, 35);
    const sim::Font* buttonFont = desktop().FontOf(button.font);
    ASSERT_NE(buttonFont, nullptr);
    EXPECT_EQ(buttonFont->face, u"Tahoma");
    EXPECT_EQ(buttonFont->height, -11);
    EXPECT_EQ(buttonFont->charset, static_cast<DWORD>(DEFAULT_CHARSET));

    Window& memo = desktop().Get(Form1->Memo1->Handle());
    EXPECT_EQ(memo.className, u"EDIT");
    EXPECT_EQ(memo.rect.left, 0);
    EXPECT_EQ(memo.rect.top, 39);
    EXPECT_EQ(memo.rect.right, 1212);
    EXPECT_EQ(memo.rect.bottom, 580);
    DWORD wanted = ES_MULTILINE | ES_WANTRETURN | WS_HSCROLL | WS_VSCROLL | WS_CHILD | WS_VISIBLE;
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
    Pump();
    EXPECT_EQ(MemoText(), u"Memo1\r\n");
    EXPECT_EQ(KeysSent(), 0u);
}

TEST_F(CaptureTest, PressCapturesThePageSource) {
    sim::SimBrowser browser(kPage);
    Start();
    HWND f = Form();

    Press();
    std::vector<Call> press = {Call::Pos(f, HWND_TOPMOST, kFlagsNoMoveNoSizeNoActivate),
                               Call::SetForeground(browser.hwnd())};
    Append(press, CtrlKey('U', 0x16));
    Append(press, {Call::Pause(10), Call::Pause(100)});
    Append(press, CtrlKey('A', 0x1E));
    press.push_back(Call::Pause(10));
    Append(press, CtrlKey('C', 0x2E));
    press.push_back(Call::Pause(10));
    EXPECT_EQ(desktop().journal, press) << sim::Describe(desktop().journal);
    EXPECT_EQ(TargetWnd, browser.hwnd());
    EXPECT_TRUE(Topmost());
    EXPECT_EQ(MemoText(), u"");

    // The browser's copy reaches the form when its thread next takes in messages.
    desktop().ClearJournal();
    Pump();
    std::vector<Call> change = {Call::SetForeground(browser.hwnd())};
    Append(change, CtrlKey(VK_F4, 0x3E));
    Append(change, {Call::Pause(10), Call::Pause(50), Call::SetForeground(f),
                    Call::Pos(f, HWND_NOTOPMOST, kFlagsNoMoveNoSizeNoActivate)});
    EXPECT_EQ(desktop().journal, change) << sim::Describe(desktop().journal);
    EXPECT_EQ(MemoText(), kPageShown);
    EXPECT_FALSE(Topmost());
    EXPECT_EQ(desktop().foreground, f);
    EXPECT_EQ(browser.shortcuts,
              (std::vector<std::string>{"Ctrl+U", "Ctrl+A", "Ctrl+C", "Ctrl+F4"}));
    EXPECT_EQ(browser.tabs.size(), 1u) << "only the source tab was closed";
    EXPECT_TRUE(desktop().messageBoxes.empty());
}

TEST_F(CaptureTest, PressWithoutBrowserClearsAndStaysTopmost) {
    sim::OtherProgram editor;
    Start();
    editor.Copy(u"old text");
    Pump();
    ASSERT_EQ(MemoText(), u"old text");

    Press();
    EXPECT_EQ(TargetWnd, nullptr);
    EXPECT_EQ(MemoText(), u"");
    EXPECT_EQ(desktop().ClipboardText(), u"");
    EXPECT_FALSE(desktop().ClipHas(CF_TEXT));
    EXPECT_TRUE(Topmost());
    EXPECT_EQ(KeysSent(), 0u);
    Pump();
    EXPECT_TRUE(Topmost()) << "no change with text came";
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
    Press();
    Pump();
    ASSERT_EQ(MemoText(), kPageShown);
    desktop().ClearJournal();
    editor.Copy(u"later\ncopy");
    Pump();
    EXPECT_EQ(MemoText(), u"later\r\ncopy");
    EXPECT_EQ(KeysSent(), 0u);
    EXPECT_EQ(browser.tabsClosed, 1);
    EXPECT_EQ(desktop().foreground, Form());

    // A second press that finds no browser ends the browser's part for later copies.
    browser.Close();
    Press();
    EXPECT_EQ(TargetWnd, nullptr);
    desktop().ClearJournal();
    editor.Copy(u"third");
    Pump();
    EXPECT_EQ(MemoText(), u"third");
    EXPECT_EQ(KeysSent(), 0u);
}

TEST_F(CaptureTest, AnotherCopyDuringAPendingCaptureLeavesItPending) {
    sim::SimBrowser browser(kPage);
    sim::OtherProgram editor;
    browser.inert = true; // the browser has not copied yet
    Start();
    Press();
    desktop().ClearJournal();

    editor.Copy(u"meanwhile");
    Pump();
    EXPECT_EQ(MemoText(), u"meanwhile");
    EXPECT_EQ(KeysSent(), 0u);
    EXPECT_FALSE(Topmost());

    // The browser's own copy still ends the capture.
    browser.inert = false;
    desktop().CopyText(browser.clipboardWindow(), kPage);
    Pump();
    EXPECT_EQ(MemoText(), kPageShown);
    EXPECT_EQ(browser.shortcuts.back(), "Ctrl+F4");
}

TEST_F(CaptureTest, ACopyThatRaisesTwoChangesClosesOneTab) {
    sim::SimBrowser browser(kPage);
    browser.copiesPerCopy = 2;
    Start();
    Press();
    Pump();
    EXPECT_EQ(browser.copies, 2);
    EXPECT_EQ(MemoText(), kPageShown);
    EXPECT_EQ(std::count(browser.shortcuts.begin(), browser.shortcuts.end(), "Ctrl+F4"), 1);
    EXPECT_EQ(browser.tabs.size(), 1u);
    EXPECT_EQ(browser.tabsClosed, 1);
}

TEST_F(CaptureTest, ABrowserCopyLongAfterThePressIsNotTheCapture) {
    sim::SimBrowser browser(kPage);
    Start();
    Press();
    desktop().Advance(10001); // the copy's notification waits longer than ten seconds
    desktop().ClearJournal();
    Pump();
    EXPECT_EQ(MemoText(), kPageShown);
    EXPECT_EQ(KeysSent(), 0u);
    EXPECT_EQ(browser.tabs.size(), 2u);
}

TEST_F(CaptureTest, TheBrowserClosedBeforeItsCopySendsNoKeystroke) {
    sim::SimBrowser browser(kPage);
    sim::OtherProgram editor;
    browser.inert = true;
    Start();
    Press();
    browser.Close();
    desktop().foreground = editor.hwnd();
    desktop().ClearJournal();
    editor.Copy(u"x");
    Pump();
    EXPECT_EQ(KeysSent(), 0u);
    EXPECT_TRUE(editor.keysDown.empty());
}

TEST_F(CaptureTest, AChangeWithoutTextDoesNothing) {
    sim::OtherProgram editor;
    Start();
    Press(); // no browser: stays topmost
    desktop().ClearJournal();
    editor.CopyPicture();
    Pump();
    EXPECT_TRUE(desktop().journal.empty()) << sim::Describe(desktop().journal);
    EXPECT_TRUE(Topmost());
}

TEST_F(CaptureTest, LineBreaksBecomeCrLf) {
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
        Form1->Memo1->Lines().SetText(u"-");
        editor.Copy(c.copied);
        Pump();
        EXPECT_EQ(MemoText(), c.shown);
    }
}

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
    ASSERT_EQ(desktop().messageBoxes.size(), 1u);
    EXPECT_NE(desktop().messageBoxes[0].text.find(u"clipboard"), std::u16string::npos);
    EXPECT_EQ(MemoText(), u"Memo1\r\n");
    EXPECT_FALSE(Topmost());
    EXPECT_EQ(TargetWnd, nullptr);
    EXPECT_EQ(KeysSent(), 0u);

    // The program goes on: the next press captures.
    desktop().ReleaseClipboard();
    Press();
    Pump();
    EXPECT_EQ(MemoText(), kPageShown);
    EXPECT_EQ(desktop().messageBoxes.size(), 1u);
}

TEST_F(CaptureTest, ClipboardHeldAtTheChangeEndsItAfterTheCloseAndPause) {
    sim::SimBrowser browser(kPage);
    sim::OtherProgram holder;
    Start();
    Press();
    // The browser has copied; before our thread reads the clipboard another program opens it.
    desktop().HoldClipboard(holder.hwnd());
    desktop().ClearJournal();
    Pump();
    ASSERT_EQ(desktop().messageBoxes.size(), 1u);
    std::vector<Call> change = {Call::SetForeground(browser.hwnd())};
    Append(change, CtrlKey(VK_F4, 0x3E));
    Append(change, {Call::Pause(10), Call::Pause(50)});
    EXPECT_EQ(desktop().journal, change) << sim::Describe(desktop().journal);
    EXPECT_EQ(MemoText(), u"");
    EXPECT_TRUE(Topmost());

    desktop().ReleaseClipboard();
    Press();
    Pump();
    EXPECT_EQ(MemoText(), kPageShown);
}

TEST_F(CaptureTest, TextTheMemoCannotTakeIsAnErrorAndStaysTopmost) {
    sim::SimBrowser browser(kPage);
    Start();
    desktop().editCapacity = 10;
    Press();
    Pump();
    ASSERT_EQ(desktop().messageBoxes.size(), 1u);
    EXPECT_EQ(desktop().messageBoxes[0].text, u"Text exceeds memo capacity.");
    EXPECT_TRUE(Topmost());
    EXPECT_NE(desktop().foreground, Form());
}

TEST_F(CaptureTest, AResizeKeepsTheMemoBelowTheButtonStrip) {
    Start();
    RECT window;
    GetWindowRect(Form(), &window);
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
    std::u16string page;
    for (int i = 0; page.size() < 6 * 1024 * 1024; ++i)
        page += u"<p>line " + std::u16string(1, char16_t(u'a' + i % 26)) + u" \u00e9\u4e2d</p>\n";
    sim::SimBrowser browser(page);
    Start();
    Press();
    Pump();
    EXPECT_EQ(MemoText(), vcl::NormalizeLineBreaks(page));
}

TEST_F(CaptureTest, CentringNeverLeavesTheWindowLeftOfOrAboveTheDesktop) {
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
        if (s == "Ctrl+U")
            editor.Copy(u"copied meanwhile");
    };
    Start();
    desktop().sentDuringInput = true;
    Press();
    auto& j = desktop().journal;
    auto first = std::find_if(j.begin(), j.end(), [](auto& c) { return c.kind == Call::Key; });
    auto last = std::find_if(j.rbegin(), j.rend(), [](auto& c) {
                    return c.kind == Call::Key && c.vk == 'C';
                }).base();
    for (auto it = first; it != last; ++it)
        EXPECT_TRUE(it->kind == Call::Key || it->kind == Call::Sleep)
            << "inside the keystrokes: " << sim::Describe(*it);
    Pump();
    EXPECT_EQ(browser.shortcuts,
              (std::vector<std::string>{"Ctrl+U", "Ctrl+A", "Ctrl+C", "Ctrl+F4"}));
    EXPECT_EQ(browser.tabs.size(), 1u);
    EXPECT_EQ(MemoText(), kPageShown);
    EXPECT_FALSE(Topmost());
}

} // namespace
