// What sway's IPC tells of its windows beside the Wayland protocols: the process behind each
// (the list of windows that Wayland gives has no process id). $SWAYSOCK names the socket; a
// compositor without such an IPC gives nothing, and the port goes without the process.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sclinux {

struct SwayWindow {
    std::string appId; // empty for an XWayland window
    std::string title;
    unsigned long pid = 0;
    bool focused = false;
};

// The windows of sway's tree (`swaymsg -t get_tree`), nothing when no sway answers.
std::optional<std::vector<SwayWindow>> SwayWindows();

// The windows of a get_tree reply (JSON); nothing when it cannot be read.
std::optional<std::vector<SwayWindow>> ParseSwayTree(std::string_view json);

// The process of the window with this app id and title: the pid of those with both, else of
// those with the app id, when they all have one and the same; 0 when it cannot be told.
unsigned long SwayPidOf(const std::vector<SwayWindow>& windows, std::string_view appId,
                        std::string_view title);

} // namespace sclinux
