// The desktop's notifications (org.freedesktop.Notifications on the session bus): one for
// each hotkey capture, replacing the "capturing" one that a capture longer than a second
// shows. A click on it opens the file (or runs what the caller gave).
#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace sclinux {

class Notifier : public QObject {
    Q_OBJECT
public:
    Notifier();

    // Whether a notification service answers on the session bus.
    bool Available() const;
    // Shows `summary` and `body` in place of the notification before (of this Notifier);
    // `onClick` runs when the user clicks it (none: a click only closes it).
    void Show(const QString& summary, const QString& body, const QString& icon,
              std::function<void()> onClick = {});
    // Takes the last notification away (a "capturing" one whose capture showed nothing).
    void Close();

private slots:
    void OnActionInvoked(uint id, const QString& action);
    void OnClosed(uint id, uint reason);

private:
    uint id_ = 0;
    std::function<void()> onClick_;
};

} // namespace sclinux
