// Start-up and end of the program as its main block runs them: the window comes up, the
// detector joins the clipboard viewer chain, the user closes the window, and at the end every
// window of the program is gone and the chain is as it was.
#include "app/Unit1.h"
#include "vcl/TApplication.h"
#include "winapi/sim/browser.h"
#include "winapi/sim/desktop.h"

#include <gtest/gtest.h>

#include <string>

TEST(MainBlock, ClosingTheWindowEndsTheProgramCleanly) {
    sim::Reset();
    sim::ForeignViewer viewer;
    viewer.Join();
    sim::OtherProgram editor;
    sim::Desktop& d = sim::desktop();
    // The user copies something once the window is up, sees it, and closes the window. The
    // message loop ends only because closing the main form posts WM_QUIT: the simulated
    // GetMessageW never makes one up, and throws when it would wait for ever.
    int idle = 0;
    std::u16string shown;
    d.onIdle = [&] {
        ++idle;
        if (idle == 1) {
            editor.Copy(u"while it runs");
        } else if (idle == 2) {
            shown = d.Get(Form1->Memo1->Handle()).text;
            PostMessageW(Form1->Handle(), WM_CLOSE, 0, 0);
        }
    };
    EXPECT_EQ(wWinMain(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOWNORMAL), 0);
    d.onIdle = nullptr;
    EXPECT_EQ(shown, u"while it runs");
    EXPECT_EQ(idle, 2) << "the loop ended at the close";
    EXPECT_FALSE(d.quitPosted) << "the loop took WM_QUIT in";
    for (const sim::MessageBoxShown& box : d.messageBoxes)
        ADD_FAILURE() << "message box: " << std::string(box.text.begin(), box.text.end());
    EXPECT_EQ(vcl::Application->MainForm(), nullptr);
    EXPECT_EQ(vcl::Application->ComponentCount(), 0);
    EXPECT_EQ(d.WindowCount(sim::kOurPid), 0u);
    EXPECT_EQ(d.clipViewer, viewer.hwnd()) << "the detector left the chain";
    EXPECT_TRUE(d.fonts.empty()) << "every font was deleted";

    // The viewer still gets every change.
    int before = viewer.drawCount;
    editor.Copy(u"after the end");
    EXPECT_EQ(viewer.drawCount, before + 1);
}
