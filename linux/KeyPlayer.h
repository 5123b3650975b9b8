// Plays the capture's shortcuts as XTest key events, which go to the window that has the
// keyboard focus, as a user's keys would.
#pragma once

#include "capture/Port.h"

#include "X11Connection.h"

#include <string>

namespace sclinux {

class KeyPlayer {
public:
    explicit KeyPlayer(X11Connection& x);

    // Whether the server has XTest.
    bool Available() const { return xtest_; }
    // Empty when every key of the shortcuts has a key code in the current keymap that
    // types it without Shift; otherwise what is missing, for the user. A missing key is an
    // error, never replaced by another key.
    std::string MissingKeys();
    // Plays one shortcut; false (and nothing sent) when one of its keys has no key code.
    bool Play(capture::Shortcut shortcut);

private:
    // The key code that types `keysym` at the first shift level of the keyboard's current
    // group, or 0.
    KeyCode CodeFor(KeySym keysym);

    X11Connection& x_;
    bool xtest_ = false;
};

} // namespace sclinux
