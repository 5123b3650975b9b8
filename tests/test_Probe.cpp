// The probe table against the simulated desktop: every row must give the outcome that Wine
// gives (e2e/probe runs the same rows under Wine). The other program is an actor of the
// simulation; its work happens on its own time, and what it sends to our window waits until
// our thread takes it in.
#include "e2e/probe/ProbeRows.h"
#include "winapi/sim/browser.h"
#include "winapi/sim/desktop.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using sim::desktop;

class SimOther : public probe::Other {
public:
    SimOther() {
        pid_ = desktop().AddProcess(u"C:\\probe\\other.exe");
        hwnd_ = desktop().AddForeignWindow(
            pid_,
            [this](HWND, UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
                if (msg == WM_RENDERFORMAT && wParam == CF_UNICODETEXT) {
                    const std::u16string text = std::u16string(probe::kOtherText) + u'\0';
                    desktop().ClipSet(pid_, CF_UNICODETEXT,
                                      desktop().NewGlobal(text.data(), text.size() * 2));
                }
                return 0;
            });
        desktop().Get(hwnd_).onKey = [this](BYTE vk, DWORD flags) {
            if (vk == probe::kProbeKey && !(flags & KEYEVENTF_KEYUP))
                ++keys_;
        };
    }
    HWND Window() override { return hwnd_; }
    void Reset() override {
        answer_.reset();
        copyStarted_ = false;
        copyOpened_ = false;
        late_ = false;
        hangEnded_.reset();
        keys_ = 0;
    }
    void Send(HWND to, UINT msg) override {
        // The sender's code cannot block in the simulation: its SendMessageW's result is the
        // answer handed on once our window procedure gave it, and its program waits meanwhile.
        desktop().After(
            0,
            [this, to, msg] {
                sim::Desktop::As as(desktop(), pid_);
                desktop().Send(to, msg, 0, 0, [this](LRESULT r) { answer_ = r; });
            },
            pid_);
    }
    std::optional<LRESULT> Answer(bool) override { return answer_; }
    void Copy() override {
        desktop().After(
            0,
            [this] {
                copyStarted_ = true;
                copyOpened_ = desktop().CopyText(hwnd_, probe::kOtherText);
            },
            pid_);
    }
    void CopyLate() override {
        desktop().After(
            0,
            [this] {
                copyStarted_ = late_ = true;
                copyOpened_ = desktop().CopyDelayed(hwnd_, CF_UNICODETEXT);
            },
            pid_);
    }
    void Hang(DWORD ms) override {
        desktop().Get(hwnd_).hung = true;
        hangEnded_.reset();
        desktop().After(ms, [this] {
            desktop().Get(hwnd_).hung = false;
            hangEnded_ = desktop().now;
        });
    }
    std::optional<DWORD> HangEnded() override { return hangEnded_; }
    std::optional<bool> Copied(bool) override {
        if (!copyStarted_)
            return std::nullopt;
        if (!copyOpened_ || late_)
            return copyOpened_;
        // A copy that waits for our thread is made once it has taken the owner's message in.
        if (GetClipboardOwner() != hwnd_)
            return std::nullopt;
        return desktop().ClipboardText() == probe::kOtherText;
    }
    int KeysDown() override { return keys_; }

private:
    DWORD pid_ = 0;
    HWND hwnd_ = nullptr;
    std::optional<LRESULT> answer_;
    bool copyStarted_ = false;
    bool copyOpened_ = false;
    bool late_ = false;
    std::optional<DWORD> hangEnded_;
    int keys_ = 0;
};

TEST(Probe, TheSimulationGivesWinesOutcomeInEveryRow) {
    for (const probe::Row& row : probe::Rows()) {
        sim::Reset();
        SimOther other;
        const std::string outcome = row.run(other);
        EXPECT_EQ(outcome, row.wine) << probe::Report(row, outcome, "the simulation");
    }
    sim::Reset();
}

} // namespace
