#include "ChainTimer.h"

#include "Timing.h"

#include <stdexcept>

namespace perf {
namespace {

constexpr wchar_t kTimerClass[] = L"SourceCapturePerfChainTimer";

} // namespace

ChainTimer::ChainTimer(DWORD copier) : copier_(copier) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = e2e::ViewerWindowProc<ChainTimer>;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kTimerClass;
    RegisterClassExW(&wc); // fails harmlessly when an earlier timer registered it
    window_.reset(CreateWindowExW(0, kTimerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), this));
    if (!window_)
        throw std::runtime_error("cannot make the chain timer's window");
    // The join's notification arrives inside this call and goes nowhere: the next viewer is
    // known only when it returns.
    next_ = SetClipboardViewer(window_.get());
    joined_ = true;
}

ChainTimer::~ChainTimer() {
    // Runs before the members are destroyed, so the window still exists when it leaves the chain.
    ChangeClipboardChain(window_.get(), next_);
}

void ChainTimer::OnDrawClipboard(WPARAM wParam, LPARAM lParam) {
    // Read first, so that neither the owner lookup nor slow later viewers add to the time.
    const double now = Now();
    // Still false during the join's own notification, which therefore counts as no change.
    if (joined_) {
        if (ProcessOf(GetClipboardOwner()) == copier_) {
            if (!copyTime_)
                copyTime_ = now;
            lastCopyTime_ = now;
            ++copies_;
        } else {
            ++otherChanges_;
        }
    }
    if (next_)
        SendMessageW(next_, WM_DRAWCLIPBOARD, wParam, lParam);
}

LRESULT ChainTimer::OnChangeCbChain(WPARAM wParam, LPARAM lParam) {
    if (reinterpret_cast<HWND>(wParam) == next_)
        next_ = reinterpret_cast<HWND>(lParam);
    else if (next_)
        return SendMessageW(next_, WM_CHANGECBCHAIN, wParam, lParam);
    return 0;
}

} // namespace perf
