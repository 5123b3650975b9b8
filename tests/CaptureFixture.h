// A fresh simulated desktop with the application's main form made as the program makes it,
// and the few moves a capture test needs.
#pragma once

#include "app/Unit1.h"
#include "vcl/TApplication.h"
#include "vcl/TClipboard.h"
#include "winapi/sim/desktop.h"

#include <gtest/gtest.h>

#include <string>

class CaptureFixture : public ::testing::Test {
protected:
    void SetUp() override {
        sim::Reset();
        delete vcl::SetClipboard(nullptr);
        TargetWnd = nullptr;
    }
    void TearDown() override {
        delete Form1;
        Form1 = nullptr;
        delete vcl::SetClipboard(nullptr);
    }

    // Start-up as the program's main block does it, up to the shown window.
    void Start() {
        vcl::Application->MainFormOnTaskBar = true;
        vcl::Application->CreateForm(Form1);
        Form1->Show();
        sim::desktop().ClearJournal();
    }
    void Press() { SendMessageW(Form1->Button1->Handle(), BM_CLICK, 0, 0); }
    // A press as a user's click makes it, with our own window in front, then the desktop runs
    // until the capture has ended (or the limit, in virtual time).
    bool Capture(DWORD limitMs = 120000) {
        Press();
        return RunCapture(limitMs);
    }
    // The end's last steps are posted: they are taken in before this returns.
    bool RunCapture(DWORD limitMs = 120000) {
        const bool ended = sim::desktop().RunUntil([] { return !Form1->Capturing(); }, limitMs);
        Pump();
        return ended;
    }
    // Our thread takes in what other programs sent it (the browser's clipboard change).
    void Pump() { sim::desktop().Pump(); }
    std::u16string MemoText() { return sim::desktop().Get(Form1->Memo1->Handle()).text; }
    bool Topmost() { return sim::desktop().IsTopmost(Form1->Handle()); }
    HWND Form() { return Form1->Handle(); }
    size_t KeysSent() { return sim::desktop().KeyEvents().size(); }
};
