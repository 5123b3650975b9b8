// The global hotkey on the X server: a passive grab of its key on the root window, for each
// state of NumLock and CapsLock, so that it reaches us whichever window has the focus.
#pragma once

#include "Hotkey.h"
#include "X11Connection.h"

#include <string>
#include <vector>

namespace sclinux {

class HotkeyGrab {
public:
    HotkeyGrab(X11Connection& x, Hotkey hotkey);
    ~HotkeyGrab();
    HotkeyGrab(const HotkeyGrab&) = delete;
    HotkeyGrab& operator=(const HotkeyGrab&) = delete;

    // Grabs the combination; empty when it is ours now, else what the user is told (another
    // program holds it, or the keyboard map has no key for it). Nothing stays grabbed then.
    std::string Grab();
    void Ungrab();
    bool Grabbed() const { return grabbed_; }

    // Whether a key press that our connection got is the hotkey's.
    bool Matches(const XKeyEvent& event) const;
    // Whether the hotkey's key or one of its modifiers' keys is still down (XQueryKeymap).
    bool Held();
    const Hotkey& hotkey() const { return hotkey_; }
    // Another combination: grabbed in place of the one held, which stays when the new one
    // cannot be had (the error then, as Grab's).
    std::string Regrab(const Hotkey& hotkey);

private:
    // The modifier bit (ShiftMask ... Mod5Mask) whose keys include one of `keysyms`, or 0.
    unsigned ModifierWith(std::initializer_list<KeySym> keysyms);

    X11Connection& x_;
    Hotkey hotkey_;
    KeyCode code_ = 0;
    unsigned mask_ = 0;         // the X modifiers of the combination
    unsigned ignored_ = 0;      // CapsLock and NumLock, which must not matter
    std::vector<KeyCode> held_; // the keys to wait for: the main key and the modifiers' keys
    bool grabbed_ = false;
};

} // namespace sclinux
