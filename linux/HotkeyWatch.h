// The hotkey of the Linux edition on X11: grabbed on the server, kept across new keyboard
// maps, and let go before a capture starts. It signals the press once the hotkey's keys are up,
// so that no key of the capture's goes out with the user's Alt or Shift still held (Ctrl+U
// would reach the browser as Ctrl+Alt+U) and the server's grab of the keyboard has ended.
#pragma once

#include "Hotkey.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <string>

namespace sclinux {

class SessionPort;

class HotkeyWatch : public QObject {
    Q_OBJECT
public:
    explicit HotkeyWatch(SessionPort& session);

    // Grabs the hotkey; empty when it is ours, else what the user is told.
    std::string Grab();
    // Another hotkey, grabbed at once in place of the one held (which stays when the new one
    // cannot be had: the reason then).
    std::string Change(const Hotkey& hotkey);
    // The hotkey was grabbed, and is kept across keyboard maps.
    bool Held() const { return wanted_; }

    // The hotkey's key went down (its key repeats while it is held).
    void Down();
    // Another program changed the keyboard map: the grab is made again from the new map.
    void MapChanged();

signals:
    // The hotkey's keys are up again after the press at `downAt`.
    void Released(std::chrono::steady_clock::time_point downAt);
    void Tell(const QString& message);
    void Traced(const QString& what);

private:
    void CheckReleased();

    SessionPort& session_;
    QTimer released_;
    std::chrono::steady_clock::time_point downAt_{};
    bool wanted_ = false;
    bool lostTold_ = false; // the user was told that a new map lost it
};

} // namespace sclinux
