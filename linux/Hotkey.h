// The global hotkey's key combination, parsed by Qt's key-sequence rules (the names Qt's
// shortcuts use: "Ctrl+Alt+U", "Meta+Shift+F5"), as X11 grabs it: modifiers and one key.
#pragma once

#include <optional>
#include <string>

namespace sclinux {

inline constexpr char kDefaultHotkey[] = "Ctrl+Alt+U";

struct Hotkey {
    enum Modifier : unsigned { Shift = 1, Ctrl = 2, Alt = 4, Meta = 8 }; // Meta: the Super key
    unsigned modifiers = 0;
    // The keysym that the key types without Shift (lower-case for letters).
    unsigned long keysym = 0;
    std::string text; // as the user reads it: "Ctrl+Alt+U"
};

struct ParsedHotkey {
    std::optional<Hotkey> hotkey;
    std::string error; // empty when `hotkey` is set
};

// One combination of modifiers (at least one of Ctrl, Alt and Meta, so that no key that types
// text is taken from other programs) and one key: a letter, a digit, F1 to F35, or a named key
// such as Space, Home or Print; never one of the capture's own shortcuts (Ctrl+U, Ctrl+A,
// Ctrl+C, Ctrl+F4), which the grab would take from the browser.
ParsedHotkey ParseHotkey(const std::string& keys);

} // namespace sclinux
