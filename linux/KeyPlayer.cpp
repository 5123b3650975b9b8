/*
 * Turns a capture's shortcut into XTest key events. A fixed table names the keysyms, and CodeFor
 * looks them up in the keyboard map at each use, so no key code is stored. MissingKeys and Play
 * share that lookup: a map that passes the one has the codes for the other, unless it changes in
 * between.
 */
#include "KeyPlayer.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <utility>

namespace sclinux {

namespace {

struct ShortcutKeys {
    capture::Shortcut shortcut;
    bool ctrl;
    KeySym key;
    const char* name;
};

// Letters as their lower-case keysyms: the keymap types them without Shift.
constexpr ShortcutKeys kShortcuts[] = {
    {capture::Shortcut::ViewSource, true, XK_u, "U"},
    {capture::Shortcut::SelectAll, true, XK_a, "A"},
    {capture::Shortcut::Copy, true, XK_c, "C"},
    {capture::Shortcut::CloseTab, true, XK_F4, "F4"},
    {capture::Shortcut::AddressBar, true, XK_l, "L"},
    {capture::Shortcut::NextPane, false, XK_F6, "F6"},
};

// A value without a row comes back as the first row, Ctrl+U, so a new shortcut needs its own row
// in the table.
const ShortcutKeys& KeysOf(capture::Shortcut shortcut) {
    for (const ShortcutKeys& keys : kShortcuts)
        if (keys.shortcut == shortcut)
            return keys;
    return kShortcuts[0];
}

} // namespace

KeyPlayer::KeyPlayer(X11Connection& x) : x_(x) {
    int event = 0, error = 0, major = 0, minor = 0;
    xtest_ = XTestQueryExtension(x_.display(), &event, &error, &major, &minor);
}

KeyCode KeyPlayer::CodeFor(KeySym keysym) {
    Display* d = x_.display();
    KeyCode code = XKeysymToKeycode(d, keysym);
    if (!code)
        return 0;
    XkbStateRec state{};
    unsigned int group = XkbGetState(d, XkbUseCoreKbd, &state) == Success ? state.group : 0;
    KeySym plain = XkbKeycodeToKeysym(d, code, static_cast<int>(group), 0);
    // Keys such as F4 or Ctrl may have symbols in the first group only; without this step they
    // would count as missing whenever a second layout is active.
    if (plain == NoSymbol && group != 0)
        plain = XkbKeycodeToKeysym(d, code, 0, 0);
    KeySym lower = 0, upper = 0;
    XConvertCase(plain, &lower, &upper);
    // With a Cyrillic group active, the key that has XK_u in another group gives a Cyrillic letter
    // here, so the result is 0.
    return lower == keysym || plain == keysym ? code : 0;
}

std::string KeyPlayer::MissingKeys() {
    if (!xtest_)
        return "The X server has no XTest extension, so no keys can be sent to the browser.";
    std::string missing;
    if (!CodeFor(XK_Control_L) && !CodeFor(XK_Control_R))
        missing = "Ctrl";
    for (const ShortcutKeys& keys : kShortcuts)
        if (!CodeFor(keys.key))
            missing += std::string(missing.empty() ? "" : ", ") + keys.name;
    if (missing.empty())
        return {};
    return "The keyboard map has no key for " + missing +
           ", so the shortcuts cannot be sent to the browser.";
}

bool KeyPlayer::Play(capture::Shortcut shortcut) {
    if (!xtest_)
        return false;
    const ShortcutKeys& keys = KeysOf(shortcut);
    KeyCode ctrl = 0;
    if (keys.ctrl) {
        ctrl = CodeFor(XK_Control_L);
        if (!ctrl)
            ctrl = CodeFor(XK_Control_R);
    }
    KeyCode key = CodeFor(keys.key);
    // Checked before the first event, so Ctrl is never pressed for a shortcut that cannot be
    // completed.
    if ((keys.ctrl && !ctrl) || !key)
        return false;
    Display* d = x_.display();
    if (ctrl)
        XTestFakeKeyEvent(d, ctrl, True, CurrentTime);
    XTestFakeKeyEvent(d, key, True, CurrentTime);
    XTestFakeKeyEvent(d, key, False, CurrentTime);
    if (ctrl)
        XTestFakeKeyEvent(d, ctrl, False, CurrentTime);
    // No reply is awaited, so without the flush the events could stay in Xlib's buffer.
    XFlush(d);
    return true;
}

} // namespace sclinux
