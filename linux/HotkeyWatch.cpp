#include "HotkeyWatch.h"

#include "SessionPort.h"

#include <utility>

namespace sclinux {

HotkeyWatch::HotkeyWatch(SessionPort& session) : session_(session) {
    released_.setInterval(20);
    connect(&released_, &QTimer::timeout, this, [this] { CheckReleased(); });
}

std::string HotkeyWatch::Grab() {
    if (session_.Wayland())
        return "On Wayland the desktop owns the hotkeys: bind one in the compositor to run "
               "\"sourcecapture --capture-now\" (sway: bindsym Ctrl+Alt+u exec sourcecapture "
               "--capture-now; see the README).";
    std::string error = session_.GrabHotkey();
    wanted_ = error.empty();
    return error;
}

std::string HotkeyWatch::Change(const Hotkey& hotkey) {
    if (session_.Wayland())
        return Grab(); // the desktop's, on Wayland
    std::string error = session_.RegrabHotkey(hotkey);
    if (error.empty()) {
        wanted_ = true;
        lostTold_ = false;
    }
    return error;
}

void HotkeyWatch::MapChanged() {
    // The grab holds key codes: a new map may have put the hotkey's key or its modifiers on
    // others, so it is grabbed again from the new map.
    if (!wanted_ || session_.Wayland())
        return;
    const std::string error = session_.GrabHotkey();
    emit Traced(QStringLiteral("keyboard map changed: hotkey %1")
                    .arg(error.empty() ? QStringLiteral("grabbed again") : QStringLiteral("lost")));
    if (error.empty()) {
        lostTold_ = false;
        return;
    }
    if (std::exchange(lostTold_, true))
        return; // told already
    emit Tell(QStringLiteral("The keyboard map changed, and the hotkey could not be kept: %1")
                  .arg(QString::fromStdString(error)));
}

void HotkeyWatch::Down() {
    if (released_.isActive())
        return; // the same press: its key repeats while it is held
    downAt_ = std::chrono::steady_clock::now();
    released_.start();
}

void HotkeyWatch::CheckReleased() {
    // Up to 10 s: a user who keeps a modifier down meant something else, and any key sent
    // then would reach the browser with that modifier.
    constexpr auto kReleaseLimit = std::chrono::seconds(10);
    if (session_.HotkeyKeysHeld()) {
        if (std::chrono::steady_clock::now() - downAt_ < kReleaseLimit)
            return;
        released_.stop();
        emit Tell(QStringLiteral("The keys of the hotkey (%1) were held down for 10 s, so no "
                                 "capture started and no keys were sent to the browser.")
                      .arg(QString::fromStdString(session_.HotkeyText())));
        return;
    }
    released_.stop();
    emit Released(downAt_);
}

} // namespace sclinux
