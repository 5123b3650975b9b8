#include "SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace sclinux {

namespace {
// A request or an answer is one line of UTF-8; anything longer is no request of ours.
constexpr qint64 kLineLimit = 4096;

QString SafeName(QString display) {
    for (QChar& c : display)
        if (!c.isLetterOrNumber() && c != '.')
            c = '_';
    return display.isEmpty() ? QStringLiteral("none") : display;
}

// Only the user's own programs may ask: the socket's folder and mode say so, and the peer's
// credentials are checked as well.
bool PeerIsUs(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer,
                   &size) != 0)
        return false;
    return peer.uid == getuid();
}
} // namespace

QString InstanceSocketPath(const QString& display) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString name = QStringLiteral("sourcecapture-") + SafeName(display);
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + '/' + name;
    return QDir::tempPath() + QStringLiteral("/sourcecapture-%1-").arg(getuid()) +
           SafeName(display);
}

SingleInstance::SingleInstance(QString path, std::function<QString(const QString&)> handler)
    : path_(std::move(path)), handler_(std::move(handler)) {}

SingleInstance::~SingleInstance() {
    if (server_)
        server_->close(); // takes the socket file away
}

std::optional<QString> SingleInstance::Ask(const QString& path, const QString& request,
                                           int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return std::nullopt;
    socket.write(request.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return std::nullopt;
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < kLineLimit) {
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(timeoutMs))
            break;
        answer += socket.read(kLineLimit - answer.size());
    }
    if (!answer.contains('\n'))
        return std::nullopt;
    return QString::fromUtf8(answer.left(answer.indexOf('\n')));
}

QString SingleInstance::Listen() {
    // Qt makes a socket with access options beside its name and renames it onto the name,
    // which would take the name from a SourceCapture that listens there: asked first.
    if (QFileInfo::exists(path_)) {
        if (Ask(path_, QStringLiteral("ping"), 3000))
            return QStringLiteral("another SourceCapture listens on ") + path_;
        // A socket file that no one answers on is left from a run that ended abruptly.
        QLocalServer::removeServer(path_);
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path_))
        return server_->errorString();
    connect(server_, &QLocalServer::newConnection, this, [this] { TakeConnection(); });
    return {};
}

void SingleInstance::TakeConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsUs(*socket)) {
            socket->abort();
            continue;
        }
        auto buffer = std::make_shared<QByteArray>();
        auto take = [this, socket, buffer] {
            *buffer += socket->read(kLineLimit);
            if (!buffer->contains('\n')) {
                if (buffer->size() >= kLineLimit)
                    socket->abort();
                return;
            }
            const QString request = QString::fromUtf8(buffer->left(buffer->indexOf('\n')));
            buffer->clear();
            const QString answer =
                request == QLatin1String("ping") ? QStringLiteral("pong") : handler_(request);
            socket->write(answer.toUtf8().replace('\n', ' ') + '\n');
            // Out before a "quit" ends the event loop that would write it.
            socket->waitForBytesWritten(1000);
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, socket, take);
        if (socket->bytesAvailable())
            take();
    }
}

} // namespace sclinux
