// Start-up and end of the program as its main block runs them: the window comes up, the
// detector joins the clipboard viewer chain, and at the end every window of the program is
// gone and the chain is as it was.
#include "vcl/TApplication.h"
#include "winapi/sim/browser.h"
#include "winapi/sim/desktop.h"

#include <gtest/gtest.h>

TEST(MainBlock, StartsAndEndsCleanly) {
    sim::Reset();
    sim::ForeignViewer viewer;
    viewer.Join();
    sim::Desktop& d = sim::desktop();
    // The simulated desktop has no user: the message loop ends once nothing is waiting, as
    // if the window had been closed.
    EXPECT_EQ(wWinMain(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOWNORMAL), 0);
    EXPECT_EQ(vcl::Application->MainForm(), nullptr);
    EXPECT_EQ(vcl::Application->ComponentCount(), 0);
    EXPECT_EQ(d.WindowCount(sim::kOurPid), 0u);
    EXPECT_EQ(d.clipViewer, viewer.hwnd()) << "the detector left the chain";
    EXPECT_TRUE(d.fonts.empty()) << "every font was deleted";
    EXPECT_TRUE(d.messageBoxes.empty());

    // The viewer still gets every change.
    int before = viewer.drawCount;
    sim::OtherProgram editor;
    editor.Copy(u"after the end");
    EXPECT_EQ(viewer.drawCount, before + 1);
}
