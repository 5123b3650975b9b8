// One SourceCapture per user and X display: the first start listens on a local socket, a
// later one hands its request to it ("show", "capture", "quit", "hotkey") and ends, so that
// the hotkey is grabbed once and a second start is never taken for another program.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLocalServer;

namespace sclinux {

// The socket's path for this user and `display`: in XDG_RUNTIME_DIR when it is set, else in
// the temporary folder with the user's id in its name.
QString InstanceSocketPath(const QString& display);

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `handler` answers a request with the line the second start prints.
    SingleInstance(QString path, std::function<QString(const QString&)> handler);
    ~SingleInstance() override;

    // Starts listening; empty when it listens, else why not. A socket left by a SourceCapture
    // that ended without taking it away (no one answers on it) is replaced.
    QString Listen();

    // Hands `request` to the SourceCapture listening at `path` and returns its answer, or
    // nothing when none listens (or it did not answer within `timeoutMs`).
    static std::optional<QString> Ask(const QString& path, const QString& request,
                                      int timeoutMs = 5000);

private:
    void TakeConnection();

    QString path_;
    std::function<QString(const QString&)> handler_;
    QLocalServer* server_ = nullptr;
};

} // namespace sclinux
