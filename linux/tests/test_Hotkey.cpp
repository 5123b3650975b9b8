/*
 * Runs ParseHotkey over two tables: combinations that must parse, with the modifier bits, X11
 * keysym and normalised text expected of each, and strings that must yield no hotkey. A refusal
 * also has to carry an error that quotes the input.
 */
#include "Hotkey.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

using namespace sclinux;

TEST(ParseHotkey, Combinations) {
    struct Case {
        const char* keys;
        unsigned modifiers;
        unsigned long keysym;
        const char* text;
    } cases[] = {
        {"Ctrl+Alt+U", Hotkey::Ctrl | Hotkey::Alt, XK_u, "Ctrl+Alt+U"},
        {"ctrl+alt+u", Hotkey::Ctrl | Hotkey::Alt, XK_u, "Ctrl+Alt+U"},
        {" Ctrl + Alt + U ", Hotkey::Ctrl | Hotkey::Alt, XK_u, "Ctrl+Alt+U"},
        {"Alt+Shift+Z", Hotkey::Alt | Hotkey::Shift, XK_z, "Alt+Shift+Z"},
        {"Meta+7", Hotkey::Meta, XK_7, "Meta+7"},
        {"Ctrl+F12", Hotkey::Ctrl, XK_F12, "Ctrl+F12"},
        {"Ctrl+Alt+PgDown", Hotkey::Ctrl | Hotkey::Alt, XK_Next, "Ctrl+Alt+PgDown"},
        {"Alt+Print", Hotkey::Alt, XK_Print, "Alt+Print"},
        {"Ctrl+Space", Hotkey::Ctrl, XK_space, "Ctrl+Space"},
        {"Ctrl+Shift+U", Hotkey::Ctrl | Hotkey::Shift, XK_u, "Ctrl+Shift+U"},
    };
    // The text is rebuilt, not copied: "ctrl+alt+u" comes back as "Ctrl+Alt+U". A letter's keysym
    // stays the lower-case one, even with Shift.
    for (const Case& c : cases) {
        const ParsedHotkey p = ParseHotkey(c.keys);
        ASSERT_TRUE(p.hotkey) << c.keys << ": " << p.error;
        EXPECT_EQ(p.hotkey->modifiers, c.modifiers) << c.keys;
        EXPECT_EQ(p.hotkey->keysym, c.keysym) << c.keys;
        EXPECT_EQ(p.hotkey->text, c.text) << c.keys;
    }
}

TEST(ParseHotkey, Refused) {
    for (const char* keys :
         {"", "U", "Shift+U", "F5", "Ctrl+Alt", "Ctrl+Alt+U, Ctrl+X", "Ctrl+Nothing", "Super+U",
          "Ctrl+!", "Ctrl+Alt+U+", "Ctrl+U", "ctrl+c", "Ctrl+A", "Ctrl+F4"}) {
        const ParsedHotkey p = ParseHotkey(keys);
        EXPECT_FALSE(p.hotkey) << keys;
        // The quotes are part of what is sought, so a stray U elsewhere in the message cannot pass
        // for the input "U".
        EXPECT_NE(p.error.find('"' + std::string(keys) + '"'), std::string::npos)
            << keys << ": " << p.error;
    }
}
