#include "HotkeyWatch.h"

#include "GlobalShortcuts.h"
#include "SessionPort.h"

#include <utility>

namespace sclinux {

HotkeyWatch::HotkeyWatch(SessionPort& session) : session_(session) {
    released_.setInterval(20);
    connect(&released_, &QTimer::timeout, this, [this] { CheckReleased(); });
}

HotkeyWatch::~HotkeyWatch() = default;

std::string HotkeyWatch::Grab(const Hotkey& hotkey) {
    hotkeyText_ = hotkey.text;
    if (session_.Wayland() || PortalUnderXWayland())
        return BindDesktop(hotkey);
    std::string error = session_.GrabHotkey();
    wanted_ = error.empty();
    return error;
}

std::string HotkeyWatch::Change(const Hotkey& hotkey) {
    if (IsDesktops()) {
        std::string error = BindDesktop(hotkey); // the desktop's
        if (error.empty())
            hotkeyText_ = hotkey.text;
        return error;
    }
    std::string error = session_.RegrabHotkey(hotkey);
    if (error.empty()) {
        hotkeyText_ = hotkey.text;
        wanted_ = true;
        lostTold_ = false;
    }
    return error;
}

bool HotkeyWatch::IsDesktops() const {
    return session_.Wayland() || portalOnX_;
}

bool HotkeyWatch::PortalUnderXWayland() {
    // Under XWayland an X grab sees the keys only while an X window has the focus: where the
    // Wayland desktop has the shortcut portal (KDE Plasma), the hotkey is bound through it.
    if (!portalOnX_ && !session_.Wayland() && qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        portalOnX_ = Portal().Available();
    return portalOnX_;
}

GlobalShortcuts& HotkeyWatch::Portal() {
    if (portal_)
        return *portal_;
    portal_ = std::make_unique<GlobalShortcuts>();
    portal_->OnActivated([this] {
        emit Traced(QStringLiteral("the desktop's shortcut was pressed"));
        if (session_.Wayland()) {
            // The capture's keys come from a keyboard of our own, apart from the user's.
            emit Released(std::chrono::steady_clock::now());
            return;
        }
        // Through XTest the capture's keys would join the user's held Ctrl and Alt: the
        // capture starts once the portal says the shortcut was let go (at most 10 s).
        downAt_ = std::chrono::steady_clock::now();
        portalHeld_.start();
    });
    portal_->OnDeactivated([this] {
        if (!portalHeld_.isActive())
            return;
        portalHeld_.stop();
        emit Released(downAt_);
    });
    portal_->OnBound([this](const QString& trigger) {
        wanted_ = true;
        emit DesktopAnswered(QStringLiteral("The desktop's shortcut %1 captures the page of the "
                                            "browser in front.")
                                 .arg(trigger),
                             true);
    });
    portal_->OnRefused([this](const QString& message) {
        wanted_ = false;
        emit DesktopAnswered(message + QStringLiteral(" A key bound in the desktop's settings to "
                                                      "run \"sourcecapture --capture-now\" "
                                                      "captures too."),
                             false);
    });
    portalHeld_.setSingleShot(true);
    portalHeld_.setInterval(10000);
    connect(&portalHeld_, &QTimer::timeout, this, [this] {
        emit Tell(QStringLiteral("The keys of the hotkey (%1) were held down for 10 s, so no "
                                 "capture started and no keys were sent to the browser.")
                      .arg(QString::fromStdString(hotkeyText_)));
    });
    return *portal_;
}

std::string HotkeyWatch::BindDesktop(const Hotkey& hotkey) {
    // No Wayland client may grab keys. Where the desktop has the GlobalShortcuts portal, it
    // binds the combination for us (its answer comes later); elsewhere the user binds one in
    // the compositor that runs --capture-now.
    GlobalShortcuts& portal = Portal();
    if (portal.Available()) {
        wanted_ = true;
        portal.Bind(hotkey);
        return {};
    }
    if (qEnvironmentVariableIsSet("SWAYSOCK"))
        return "On Wayland the desktop owns the hotkeys: bind one in the compositor to run "
               "\"sourcecapture --capture-now\" (sway: bindsym Ctrl+Alt+u exec sourcecapture "
               "--capture-now; see the README).";
    return "This Wayland desktop lets no program have a hotkey: it offers neither the "
           "GlobalShortcuts portal nor sway's key bindings. Bind a key in the desktop's keyboard "
           "settings to run \"sourcecapture --capture-now\" (see the README).";
}

void HotkeyWatch::MapChanged() {
    // The grab holds key codes: a new map may have put the hotkey's key or its modifiers on
    // others, so it is grabbed again from the new map.
    if (!wanted_ || IsDesktops())
        return; // no grab of ours: the desktop's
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
