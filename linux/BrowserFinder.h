// Finds the browser's main window on the X display: the topmost normal top-level client
// window whose process runs one of the browser executables.
#pragma once

#include "WindowChoice.h"
#include "X11Connection.h"

#include <optional>
#include <string>
#include <vector>

namespace sclinux {

class BrowserFinder {
public:
    BrowserFinder(X11Connection& x, std::vector<std::string> names)
        : x_(x), names_(std::move(names)) {}

    std::optional<WindowRecord> Find();
    void SetNames(std::vector<std::string> names) { names_ = std::move(names); }
    // The top-level client windows from the top of the stack down, described for the choice.
    std::vector<WindowRecord> ClientWindowsTopFirst();

private:
    std::vector<Window> StackingClientsTopFirst();
    Window ClientOf(Window topLevel, int depth);
    WindowRecord Describe(Window client, Window topLevel);

    X11Connection& x_;
    std::vector<std::string> names_;
};

// The executable that a process runs (the target of /proc/PID/exe), or empty.
std::string ProcessExecutable(unsigned long pid);

} // namespace sclinux
