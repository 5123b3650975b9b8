// The hotkey of the Linux edition. On X11: grabbed on the server, kept across new keyboard
// maps. On Wayland, and on X11 under a Wayland desktop that has the shortcut portal (KDE
// Plasma, where an X grab sees the keys only while an X window has the focus): bound through
// the desktop's GlobalShortcuts portal, whose answer comes later. Either way it signals the
// press once the hotkey's keys are up, so that no key of the capture's goes out with the
// user's Alt or Shift still held (Ctrl+U would reach the browser as Ctrl+Alt+U) and the
// server's grab of the keyboard has ended.
#pragma once

#include "Hotkey.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>

namespace sclinux {

class GlobalShortcuts;
class SessionPort;

class HotkeyWatch : public QObject {
    Q_OBJECT
public:
    explicit HotkeyWatch(SessionPort& session);
    ~HotkeyWatch() override;

    // Grabs `hotkey` (the one the session was started with) or binds it through the desktop's
    // portal; empty when it is ours or asked for, else what the user is told.
    std::string Grab(const Hotkey& hotkey);
    // Another hotkey, grabbed at once in place of the one held (which stays when the new one
    // cannot be had: the reason then).
    std::string Change(const Hotkey& hotkey);
    // The hotkey was grabbed (and is kept across keyboard maps) or bound by the desktop.
    bool Held() const { return wanted_; }
    // The hotkey is the desktop's (Wayland, or the portal under XWayland): what Grab says then
    // is a note, not a fault.
    bool IsDesktops() const;

    // The hotkey's key went down (its key repeats while it is held).
    void Down();
    // Another program changed the keyboard map: the grab is made again from the new map.
    void MapChanged();

signals:
    // The hotkey's keys are up again after the press at `downAt`.
    void Released(std::chrono::steady_clock::time_point downAt);
    void Tell(const QString& message);
    void Traced(const QString& what);
    // The desktop's answer to a hotkey bound through its portal: what the user is told, and
    // whether the hotkey is bound.
    void DesktopAnswered(const QString& message, bool bound);

private:
    void CheckReleased();
    // Binds `hotkey` through the desktop's shortcut portal where it has one (empty: asked),
    // else what the user is told.
    std::string BindDesktop(const Hotkey& hotkey);
    GlobalShortcuts& Portal();
    bool PortalUnderXWayland();

    SessionPort& session_;
    std::unique_ptr<GlobalShortcuts> portal_;
    bool portalOnX_ = false; // X11 under XWayland, the hotkey the portal's
    QTimer portalHeld_;      // the portal's shortcut is down: the capture waits for its release
    std::string hotkeyText_;
    QTimer released_;
    std::chrono::steady_clock::time_point downAt_{};
    bool wanted_ = false;
    bool lostTold_ = false; // the user was told that a new map lost it
};

} // namespace sclinux
