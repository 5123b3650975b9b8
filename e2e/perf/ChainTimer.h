// A clipboard viewer of the measurer that takes the time of a change the moment it is told of
// it. Joined after the program under measurement, it is first in the chain, so it hears of
// each change before that program does, and passes the notification on at once.
#pragma once

#include "../common/Handles.h"
#include "../common/ViewerWindow.h"

#include <optional>

namespace perf {

class ChainTimer {
public:
    // Joins the chain; `copier` is the process whose change is timed. Throws
    // std::runtime_error when the window cannot be made.
    explicit ChainTimer(DWORD copier);
    ChainTimer(const ChainTimer&) = delete;
    ChainTimer& operator=(const ChainTimer&) = delete;
    // Leaves the chain.
    ~ChainTimer();

    // When the first change made by the copier was announced (Now()), if it has been.
    std::optional<double> CopyTime() const { return copyTime_; }
    // When its latest change was announced, and how many it made.
    std::optional<double> LastCopyTime() const { return lastCopyTime_; }
    int Copies() const { return copies_; }
    // Changes made by anyone else that this viewer passed on, the join's own not counted.
    int OtherChanges() const { return otherChanges_; }

private:
    friend LRESULT CALLBACK e2e::ViewerWindowProc<ChainTimer>(HWND, UINT, WPARAM, LPARAM);
    void OnDrawClipboard(WPARAM wParam, LPARAM lParam);
    LRESULT OnChangeCbChain(WPARAM wParam, LPARAM lParam);

    e2e::UniqueWindow window_;
    DWORD copier_;
    HWND next_ = nullptr;
    bool joined_ = false;
    std::optional<double> copyTime_;
    std::optional<double> lastCopyTime_;
    int copies_ = 0;
    int otherChanges_ = 0;
};

} // namespace perf
