// The shortcuts a browser receives for one whole capture: Ctrl+U, Ctrl+A and Ctrl+C, then
// Ctrl+F4. The early copy is whole only when the browser's helper processes were seen to work
// and fall idle before its press; a renderer that starts late (under load, Wine starts a
// process in a few hundred ms) leaves it unproven, and the capture presses once more when
// they are idle. So a whole capture takes one or two pairs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace e2e {

inline constexpr int kMostWholeCapturePairs = 2;
// Each shortcut is Ctrl down, the key down, the key up, Ctrl up.
inline constexpr int kKeyEventsPerShortcut = 4;

// The key messages a browser takes in for the shortcuts of `shortcuts`.
inline int KeyEventsOf(const std::vector<std::string>& shortcuts) {
    return static_cast<int>(shortcuts.size()) * kKeyEventsPerShortcut;
}

// The number of Ctrl+A, Ctrl+C pairs of a record Ctrl+U, n x (Ctrl+A, Ctrl+C), Ctrl+F4 with
// n from 1 to `most`; nothing for a record of any other shape.
inline std::optional<int> WholeCapturePairs(const std::vector<std::string>& shortcuts,
                                            int most = kMostWholeCapturePairs) {
    const size_t size = shortcuts.size();
    if (size < 4 || size % 2 != 0 || shortcuts.front() != "Ctrl+U" || shortcuts.back() != "Ctrl+F4")
        return std::nullopt;
    for (size_t i = 1; i + 1 < size; i += 2)
        if (shortcuts[i] != "Ctrl+A" || shortcuts[i + 1] != "Ctrl+C")
            return std::nullopt;
    const int pairs = static_cast<int>(size - 2) / 2;
    if (pairs > most)
        return std::nullopt;
    return pairs;
}

inline bool IsWholeCaptureRecord(const std::vector<std::string>& shortcuts) {
    return WholeCapturePairs(shortcuts).has_value();
}

inline std::string WholeCaptureRule() {
    return "Ctrl+U, 1 to " + std::to_string(kMostWholeCapturePairs) +
           " x (Ctrl+A, Ctrl+C), Ctrl+F4";
}

} // namespace e2e
