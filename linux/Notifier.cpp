/*
 * Shows desktop notifications over the session bus and runs a callback when one is clicked. Show
 * sends its call without waiting; the number in the service's reply lands in id_ later, and the
 * next Show passes it back so that the new notification takes the old one's place. The service's
 * signals come back to the two slots, which compare their number with id_ before they touch
 * onClick_.
 */
#include "Notifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QVariantMap>

namespace sclinux {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

Notifier::Notifier() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The service's signals can concern other programs' notifications too, so the slots check the
    // number. The slot's parameter types must match the signal's, or nothing is delivered.
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(OnActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(OnClosed(uint, uint)));
}

bool Notifier::Available() const {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // A service that is started on demand counts too.
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return bus.interface()->isServiceRegistered(kService).value() ||
           (activatable.isValid() && activatable.value().contains(kService));
}

void Notifier::Show(const QString& summary, const QString& body, const QString& icon,
                    std::function<void()> onClick) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QStringList actions;
    if (onClick)
        actions << QStringLiteral("default") << QStringLiteral("Open");
    // Body markup is optional for a server and escaped here, so no page address is taken for
    // markup.
    QString text = body.toHtmlEscaped();
    // The argument types make up the call's D-Bus signature, so id_ must stay unsigned and the
    // last value an int. An id_ of 0 asks for a new notification, and -1 leaves the display time
    // to the service.
    call << QStringLiteral("SourceCapture") << id_ << icon << summary << text << actions
         << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("sourcecapture")}} << -1;
    onClick_ = std::move(onClick);
    // Without waiting: a busy notification service never holds a capture up.
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, 5000);
    auto* watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<uint> reply = *w;
        // An error reply leaves id_ as it was.
        if (reply.isValid())
            id_ = reply.value();
        w->deleteLater();
    });
}

void Notifier::Close() {
    if (!id_)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       QStringLiteral("CloseNotification"));
    call << id_;
    QDBusConnection::sessionBus().asyncCall(call, 5000);
    id_ = 0;
    onClick_ = {};
}

void Notifier::OnActionInvoked(uint id, const QString& action) {
    if (id != id_ || action != QLatin1String("default") || !onClick_)
        return;
    // Runs a copy, since the callback may itself call Show or Close, which replace onClick_ while
    // it runs.
    std::function<void()> run = onClick_;
    run();
}

void Notifier::OnClosed(uint id, uint) {
    if (id == id_)
        onClick_ = {};
}

} // namespace sclinux
