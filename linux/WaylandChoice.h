// The finder's choice on Wayland, apart from the compositor: which of the windows that the
// compositor lists is the browser's. Pure, so that it is tested without a compositor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sclinux {

// A window as the Wayland port sees it: the compositor's description, and what the process
// behind it runs where the compositor tells the process (sway's IPC).
struct WaylandWindow {
    std::uint64_t id = 0;
    std::string appId;
    bool activated = false;
    std::uint64_t activatedAt = 0; // when it last became active (0: never seen so)
    unsigned long pid = 0;         // 0: not told
    std::string executable;        // the target of /proc/PID/exe, or empty
};

// Whether the window is one of the browsers of `names` (executables' base names): its app id
// names one (browsers set their executable's name as their app id), and the process behind it,
// where known, runs that browser too (another program may take a browser's app id).
bool IsBrowserToplevel(const WaylandWindow& window, const std::vector<std::string>& names);

// The browser window the user worked in last: the active one, else the one that was active
// most recently, else the newest.
std::optional<WaylandWindow> ChooseBrowserToplevel(const std::vector<WaylandWindow>& windows,
                                                   const std::vector<std::string>& names);

} // namespace sclinux
