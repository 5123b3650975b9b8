// The hotkey through the desktop's GlobalShortcuts portal (org.freedesktop.portal.GlobalShortcuts
// on the session bus), where a Wayland desktop offers it (KDE Plasma): no Wayland client may
// grab keys, but the portal binds a shortcut for us, the user's combination as its preferred
// trigger, and tells us of each press.
//
// The portal answers each call through a request object's Response signal: a session first
// (CreateSession), then the binding (BindShortcuts). Only the portal's own signals count: a
// signal of the same name from any other peer on the bus starts nothing.
#pragma once

#include "Hotkey.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class QDBusMessage;

namespace sclinux {

// One shortcut as the portal passes it: (sa{sv}), an id and its options.
struct PortalShortcut {
    QString id;
    QVariantMap options;
};
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

// The hotkey as the portal's shortcuts name a trigger: "CTRL+ALT+u" (the XDG shortcut
// format: SHIFT, CTRL, ALT, LOGO and the key's keysym name).
QString PortalTrigger(const Hotkey& hotkey);

class GlobalShortcuts : public QObject {
    Q_OBJECT
public:
    inline static const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
    inline static const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
    inline static const QString kInterface =
        QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
    // The id of our one shortcut.
    inline static const QString kShortcutId = QStringLiteral("capture");

    explicit GlobalShortcuts(QDBusConnection bus = QDBusConnection::sessionBus());
    ~GlobalShortcuts() override;

    // Whether the bus has a portal that offers GlobalShortcuts (at most 5 s; once it was
    // there, not asked again).
    bool Available();

    // Binds `hotkey` (in place of a binding held); the answer comes later, through the
    // handlers: bound (with the trigger the desktop chose, as it describes it) or refused
    // (with what the user is told).
    void Bind(const Hotkey& hotkey);
    void OnBound(std::function<void(const QString& trigger)> handler) {
        bound_ = std::move(handler);
    }
    void OnRefused(std::function<void(const QString& message)> handler) {
        refused_ = std::move(handler);
    }
    // The bound shortcut was pressed, and let go.
    void OnActivated(std::function<void()> handler) { activated_ = std::move(handler); }
    void OnDeactivated(std::function<void()> handler) { deactivated_ = std::move(handler); }

private slots:
    void Response(const QDBusMessage& message);
    void Activated(const QDBusMessage& message);
    void Deactivated(const QDBusMessage& message);

private:
    enum class Stage { Idle, CreatingSession, Binding, Bound };
    // Calls `method` with `arguments` (its options last, a handle_token added) and waits for
    // the Response of its request object.
    void Request(const QString& method, QList<QVariant> arguments, QVariantMap options);
    void Refuse(const QString& why);
    void CloseSession();
    // Whether a signal of the shortcut is the portal's own, for our session's shortcut.
    bool Ours(const QDBusMessage& message) const;
    QString RequestPath(const QString& token) const;

    QDBusConnection bus_;
    Hotkey hotkey_;
    Stage stage_ = Stage::Idle;
    QString request_; // the request object whose Response is awaited
    QString session_; // the session's object path, once created
    QString portal_;  // the portal's unique name on the bus: the one peer whose signals count
    bool activatedConnected_ = false;
    unsigned serial_ = 0;
    std::function<void(const QString&)> bound_;
    std::function<void(const QString&)> refused_;
    std::function<void()> activated_;
    std::function<void()> deactivated_;
};

} // namespace sclinux

Q_DECLARE_METATYPE(sclinux::PortalShortcut)
