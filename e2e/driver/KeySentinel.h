// A visible window of the driver that stands for "another program in front": put in the
// foreground before a step that must send no key, it records every key message it gets.
#pragma once

#include "../common/Handles.h"

#include <string>
#include <vector>

namespace e2e {

class KeySentinel {
public:
    // Throws std::runtime_error when the window cannot be made.
    KeySentinel();
    KeySentinel(const KeySentinel&) = delete;
    KeySentinel& operator=(const KeySentinel&) = delete;

    HWND Window() const { return window_.get(); }
    // Key messages received (each key down and each key up).
    size_t KeyCount() const { return keys_.size(); }
    // The keys received, as "down Ctrl", "up F4".
    std::vector<std::string> Keys() const;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    UniqueWindow window_;
    std::vector<std::string> keys_;
};

} // namespace e2e
