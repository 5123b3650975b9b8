// A private session bus (a dbus-daemon of the test's own) and a stand-in for the desktop's
// GlobalShortcuts portal on it: it records what it was asked, answers each request through
// its request object's Response signal as told, and presses the bound shortcut on demand.
#pragma once

#include "GlobalShortcuts.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <sys/types.h>

namespace sctest {

// dbus-daemon --session on a socket of its own, for the test's life.
class PrivateBus {
public:
    PrivateBus() {
        FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (!out)
            throw std::runtime_error("dbus-daemon could not be started");
        char line[512] = {};
        if (std::fgets(line, sizeof line, out))
            address_ = line;
        if (std::fgets(line, sizeof line, out))
            pid_ = static_cast<pid_t>(std::stol(line));
        pclose(out);
        while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r'))
            address_.pop_back();
        if (address_.empty() || pid_ <= 0)
            throw std::runtime_error("dbus-daemon named no address");
    }
    ~PrivateBus() {
        if (pid_ > 0)
            kill(pid_, SIGTERM);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }
    // A connection of its own to the bus, under `name`.
    QDBusConnection Connect(const QString& name) const {
        return QDBusConnection::connectToBus(QString::fromStdString(address_), name);
    }

private:
    std::string address_;
    pid_t pid_ = -1;
};

class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)
public:
    // How the portal answers: the Response code of each request (0 granted, 1 cancelled by the
    // user, 2 refused), an error reply in place of BindShortcuts' answer, and whether the
    // answer names our shortcut.
    uint sessionCode = 0;
    uint bindCode = 0;
    bool bindFails = false;
    bool bindsOurs = true;

    // What it was asked.
    QVariantMap sessionOptions;
    QString boundSession;
    QList<sclinux::PortalShortcut> boundShortcuts;
    QString session; // the session's handle it gave out
    QString client;  // the caller's unique name

    explicit FakePortal(QDBusConnection bus) : bus_(bus) {
        qDBusRegisterMetaType<sclinux::PortalShortcut>();
        qDBusRegisterMetaType<QList<sclinux::PortalShortcut>>();
        if (!bus_.registerObject(sclinux::GlobalShortcuts::kPath, this,
                                 QDBusConnection::ExportAllSlots |
                                     QDBusConnection::ExportAllProperties) ||
            !bus_.registerService(sclinux::GlobalShortcuts::kService))
            throw std::runtime_error("the fake portal could not take its name");
    }
    uint version() const { return 1; }

    // Presses the shortcut `id` of `sessionHandle` (default: ours), sent from `from` (default:
    // the portal's own connection).
    void Press(QString id = sclinux::GlobalShortcuts::kShortcutId, QString sessionHandle = {},
               QDBusConnection* from = nullptr) {
        QDBusMessage signal = QDBusMessage::createSignal(sclinux::GlobalShortcuts::kPath,
                                                         sclinux::GlobalShortcuts::kInterface,
                                                         QStringLiteral("Activated"));
        signal << QVariant::fromValue(
                      QDBusObjectPath(sessionHandle.isEmpty() ? session : sessionHandle))
               << id << qulonglong(1234) << QVariantMap{};
        (from ? *from : bus_).send(signal);
    }

    // Lets go of the shortcut pressed by Press.
    void Release() {
        QDBusMessage signal = QDBusMessage::createSignal(sclinux::GlobalShortcuts::kPath,
                                                         sclinux::GlobalShortcuts::kInterface,
                                                         QStringLiteral("Deactivated"));
        signal << QVariant::fromValue(QDBusObjectPath(session))
               << sclinux::GlobalShortcuts::kShortcutId << qulonglong(1300) << QVariantMap{};
        bus_.send(signal);
    }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& message) {
        sessionOptions = options;
        client = message.service();
        session = Path(QStringLiteral("session"),
                       options.value(QStringLiteral("session_handle_token")).toString());
        const QString request = Path(QStringLiteral("request"), Token(options));
        Answer(request, sessionCode, {{QStringLiteral("session_handle"), session}});
        return QDBusObjectPath(request);
    }

    QDBusObjectPath BindShortcuts(const QDBusObjectPath& sessionHandle,
                                  const QList<sclinux::PortalShortcut>& shortcuts,
                                  const QString& parentWindow, const QVariantMap& options,
                                  const QDBusMessage& message) {
        Q_UNUSED(parentWindow);
        boundSession = sessionHandle.path();
        boundShortcuts = shortcuts;
        if (bindFails) {
            message.setDelayedReply(true);
            bus_.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"),
                                         QStringLiteral("no shortcuts today")));
            return {};
        }
        QList<sclinux::PortalShortcut> given;
        if (bindsOurs)
            for (const sclinux::PortalShortcut& s : shortcuts)
                given.append(
                    {s.id,
                     {{QStringLiteral("description"),
                       s.options.value(QStringLiteral("description"))},
                      {QStringLiteral("trigger_description"),
                       QStringLiteral("Press %1")
                           .arg(
                               s.options.value(QStringLiteral("preferred_trigger")).toString())}}});
        const QString request = Path(QStringLiteral("request"), Token(options));
        Answer(request, bindCode, {{QStringLiteral("shortcuts"), QVariant::fromValue(given)}});
        return QDBusObjectPath(request);
    }

private:
    static QString Token(const QVariantMap& options) {
        return options.value(QStringLiteral("handle_token")).toString();
    }
    QString Path(const QString& kind, const QString& token) const {
        QString sender = client.mid(1);
        sender.replace('.', '_');
        return QStringLiteral("%1/%2/%3/%4")
            .arg(sclinux::GlobalShortcuts::kPath, kind, sender, token);
    }
    // The Response comes after the call's reply, as the portal's does.
    void Answer(const QString& request, uint code, const QVariantMap& results) {
        QTimer::singleShot(
            0, this,
            [this, request, code, results] {
                QDBusMessage signal = QDBusMessage::createSignal(
                    request, QStringLiteral("org.freedesktop.portal.Request"),
                    QStringLiteral("Response"));
                signal << code << results;
                bus_.send(signal);
            });
    }

    QDBusConnection bus_;
};

// The fake portal on a thread of its own, as a real portal is another process: a blocking
// call of the client's is answered meanwhile.
class PortalOnThread {
public:
    explicit PortalOnThread(QDBusConnection bus) : portal(new FakePortal(bus)) {
        portal->moveToThread(&thread_);
        thread_.start();
    }
    ~PortalOnThread() {
        thread_.quit();
        thread_.wait();
        delete portal;
    }
    PortalOnThread(const PortalOnThread&) = delete;
    PortalOnThread& operator=(const PortalOnThread&) = delete;

    FakePortal* const portal;

private:
    QThread thread_;
};

} // namespace sctest
