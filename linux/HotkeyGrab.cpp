/*
 * Takes a key combination from the X server and tells whether a key event or the present state of
 * the keyboard belongs to it. Grab translates hotkey_ through the current keyboard map into code_,
 * mask_, ignored_ and held_; Ungrab, Matches and Held work from these stored values. They hold for
 * the map that Grab saw, so a new map calls for another Grab.
 */
#include "HotkeyGrab.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <utility>

namespace sclinux {

HotkeyGrab::HotkeyGrab(X11Connection& x, Hotkey hotkey) : x_(x), hotkey_(std::move(hotkey)) {}

HotkeyGrab::~HotkeyGrab() {
    Ungrab();
}

// Alt, Super and NumLock have no fixed bit in X, so the map is searched for a row that holds one
// of their keys. Rows run Shift, Lock, Control, Mod1 to Mod5: a hit in row 3 gives 1 << 3, which
// is Mod1Mask.
unsigned HotkeyGrab::ModifierWith(std::initializer_list<KeySym> keysyms) {
    Display* d = x_.display();
    XModifierKeymap* map = XGetModifierMapping(d);
    if (!map)
        return 0;
    unsigned found = 0;
    for (int row = 0; row < 8 && !found; ++row)
        for (int i = 0; i < map->max_keypermod; ++i) {
            const KeyCode code = map->modifiermap[row * map->max_keypermod + i];
            // Keycode 0 marks an unused place in the row.
            if (!code)
                continue;
            const KeySym sym = XkbKeycodeToKeysym(d, code, 0, 0);
            if (std::find(keysyms.begin(), keysyms.end(), sym) != keysyms.end()) {
                found = 1u << row;
                break;
            }
        }
    XFreeModifiermap(map);
    return found;
}

std::string HotkeyGrab::Regrab(const Hotkey& hotkey) {
    // Grab reads hotkey_, so the new one goes in first. Grab also releases the old combination at
    // its start, which is why a failure has to put the old one back and grab it again.
    const Hotkey before = std::exchange(hotkey_, hotkey);
    const bool held = grabbed_;
    std::string error = Grab();
    if (!error.empty()) {
        hotkey_ = before;
        if (held)
            Grab();
    }
    return error;
}

std::string HotkeyGrab::Grab() {
    // Must come before the fields below change: Ungrab releases by the stored code_, mask_ and
    // ignored_, and new values would leave the old grab in place.
    Ungrab();
    Display* d = x_.display();
    const std::string name = hotkey_.text;
    code_ = XKeysymToKeycode(d, hotkey_.keysym);
    if (!code_)
        return "The keyboard map has no key for " + name + ", so it cannot be the hotkey.";
    mask_ = 0;
    if (hotkey_.modifiers & Hotkey::Shift)
        mask_ |= ShiftMask;
    if (hotkey_.modifiers & Hotkey::Ctrl)
        mask_ |= ControlMask;
    if (hotkey_.modifiers & Hotkey::Alt) {
        const unsigned alt = ModifierWith({XK_Alt_L, XK_Alt_R, XK_Meta_L, XK_Meta_R});
        if (!alt)
            return "The keyboard map has no Alt key, so " + name + " cannot be the hotkey.";
        mask_ |= alt;
    }
    if (hotkey_.modifiers & Hotkey::Meta) {
        const unsigned super = ModifierWith({XK_Super_L, XK_Super_R, XK_Hyper_L, XK_Hyper_R});
        if (!super)
            return "The keyboard map has no Meta (Super) key, so " + name +
                   " cannot be the hotkey.";
        mask_ |= super;
    }
    ignored_ = LockMask | ModifierWith({XK_Num_Lock});
    // A modifier that the combination itself needs must count, even if NumLock shares its bit.
    ignored_ &= ~mask_;

    // The keys whose release the capture waits for: the main key and every key that sets
    // one of the combination's modifiers.
    held_ = {code_};
    if (XModifierKeymap* map = XGetModifierMapping(d)) {
        for (int row = 0; row < 8; ++row)
            if (mask_ & (1u << row))
                for (int i = 0; i < map->max_keypermod; ++i)
                    if (KeyCode code = map->modifiermap[row * map->max_keypermod + i])
                        held_.push_back(code);
        XFreeModifiermap(map);
    }

    // Another program's grab of the same combination makes the server answer BadAccess,
    // which the error trap counts once XSync has brought it in.
    X11ErrorTrap trap(d);
    // X matches a grab's modifiers exactly, so each lock state needs its own grab. Without a
    // NumLock modifier num is 0 and two variants repeat, which is harmless for the same client.
    const unsigned lock = LockMask & ignored_, num = ignored_ & ~LockMask;
    for (unsigned variant : {0u, lock, num, lock | num})
        XGrabKey(d, code_, mask_ | variant, x_.root(), False, GrabModeAsync, GrabModeAsync);
    if (trap.Failed()) {
        // The four grabs succeed or fail one by one, so those that succeeded are given back here.
        X11ErrorTrap undo(d);
        for (unsigned variant : {0u, lock, num, lock | num})
            XUngrabKey(d, code_, mask_ | variant, x_.root());
        undo.Failed();
        return name + " is already taken by another program, so it cannot start a capture; " +
               "close that program or choose other keys (--hotkey KEYS).";
    }
    grabbed_ = true;
    return {};
}

void HotkeyGrab::Ungrab() {
    if (!grabbed_)
        return;
    Display* d = x_.display();
    X11ErrorTrap trap(d);
    const unsigned lock = LockMask & ignored_, num = ignored_ & ~LockMask;
    for (unsigned variant : {0u, lock, num, lock | num})
        XUngrabKey(d, code_, mask_ | variant, x_.root());
    trap.Failed();
    grabbed_ = false;
}

// With Ctrl as 4, Alt as 8 and NumLock as 16, mask_ is 12; a press with NumLock on has state 28,
// and removing the ignored bits leaves 12. kModifiers first drops the mouse button bits.
bool HotkeyGrab::Matches(const XKeyEvent& event) const {
    constexpr unsigned kModifiers =
        ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;
    return grabbed_ && event.keycode == code_ && (event.state & kModifiers & ~ignored_) == mask_;
}

// The server reports 256 keys as bits in 32 bytes: keycode 38 is bit 6 of byte 4.
bool HotkeyGrab::Held() {
    char keys[32] = {};
    XQueryKeymap(x_.display(), keys);
    return std::any_of(held_.begin(), held_.end(),
                       [&](KeyCode code) { return keys[code / 8] & (1 << (code % 8)); });
}

} // namespace sclinux
