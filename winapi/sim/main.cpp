// The simulation's process entry: hands over to the program's wWinMain as the loader would.
// The simulated desktop has no user: once the program has nothing left to do, its windows
// are closed, as a user would close them.
#include "desktop.h"

#include <vector>

int main() {
    sim::desktop().onIdle = [] {
        sim::Desktop& d = sim::desktop();
        std::vector<HWND> shown;
        for (HWND h : d.zorder)
            if (const sim::Window* w = d.Find(h); w && w->pid == sim::kOurPid && IsWindowVisible(h))
                shown.push_back(h);
        for (HWND h : shown)
            PostMessageW(h, WM_CLOSE, 0, 0);
    };
    static WCHAR empty[] = {0};
    return wWinMain(GetModuleHandleW(nullptr), nullptr, empty, SW_SHOWNORMAL);
}
