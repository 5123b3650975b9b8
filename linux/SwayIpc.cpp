/*
 * Asks sway over its IPC socket for the window tree and finds the process behind a window.
 * SwayWindows sends one request and hands the reply's body to ParseSwayTree, whose Walk flattens
 * the nested containers into a list; SwayPidOf then searches such a list. A step that fails gives
 * nullopt, while a readable tree without windows gives an empty list. No connection or state is
 * kept between calls.
 */
#include "SwayIpc.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace sclinux {

namespace {

// No final NUL, so sizeof gives 6 and a whole header is 6 + 4 + 4 = 14 bytes.
constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::uint32_t kGetTree = 4;
// A reply of sway's comes within milliseconds; one that does not is no sway's.
constexpr int kReplyMs = 1000;

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// kReplyMs limits each wait, not the whole read: every piece that arrives starts it anew. A
// connection closed early fails, as exactly `size` bytes are expected; a size of 0 succeeds at
// once.
bool ReadAll(int fd, char* data, std::size_t size) {
    while (size) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kReplyMs) <= 0)
            return false;
        const ssize_t n = read(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A node that is no window itself is still descended into, since windows may lie at any depth. A
// null app_id or name becomes an empty string.
void Walk(const QJsonObject& node, std::vector<SwayWindow>& out) {
    if (node.contains(QStringLiteral("pid")) &&
        (node.value(QStringLiteral("type")).toString() == QStringLiteral("con") ||
         node.value(QStringLiteral("type")).toString() == QStringLiteral("floating_con"))) {
        SwayWindow w;
        w.appId = node.value(QStringLiteral("app_id")).toString().toStdString();
        w.title = node.value(QStringLiteral("name")).toString().toStdString();
        w.pid = static_cast<unsigned long>(node.value(QStringLiteral("pid")).toInteger());
        w.focused = node.value(QStringLiteral("focused")).toBool();
        out.push_back(std::move(w));
    }
    for (const char* children : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node.value(QLatin1String(children)).toArray())
            Walk(child.toObject(), out);
}

} // namespace

std::optional<std::vector<SwayWindow>> ParseSwayTree(std::string_view json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray(json.data(), static_cast<qsizetype>(json.size())), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    std::vector<SwayWindow> windows;
    Walk(doc.object(), windows);
    return windows;
}

std::optional<std::vector<SwayWindow>> SwayWindows() {
    const char* path = std::getenv("SWAYSOCK");
    // The path must fit with its NUL, which the strcpy below relies on: sun_path has 108 bytes on
    // Linux, so 107 characters at most.
    if (!path || !*path || std::strlen(path) >= sizeof(sockaddr_un::sun_path))
        return std::nullopt;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return std::nullopt;
    char header[sizeof kMagic + 8];
    std::memcpy(header, kMagic, sizeof kMagic);
    const std::uint32_t request[2] = {0, kGetTree}; // length, type (the host's byte order)
    std::memcpy(header + sizeof kMagic, request, sizeof request);
    if (!WriteAll(fd, header, sizeof header) || !ReadAll(fd, header, sizeof header) ||
        std::memcmp(header, kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    std::uint32_t reply[2];
    std::memcpy(reply, header + sizeof kMagic, sizeof reply);
    // The length is checked before the body is allocated: 64 << 20 is 64 MiB.
    constexpr std::uint32_t kMaxReply = 64u << 20;
    if (reply[1] != kGetTree || reply[0] > kMaxReply)
        return std::nullopt;
    std::string body(reply[0], '\0');
    if (!ReadAll(fd, body.data(), body.size()))
        return std::nullopt;
    return ParseSwayTree(body);
}

unsigned long SwayPidOf(const std::vector<SwayWindow>& windows, std::string_view appId,
                        std::string_view title) {
    // Gives a pid only when all matching windows agree: 10 and 10 give 10, but 10 and 20, or one
    // unknown pid, give 0.
    auto only = [&](bool byTitle) -> unsigned long {
        unsigned long pid = 0;
        for (const SwayWindow& w : windows) {
            if (w.appId != appId || (byTitle && w.title != title))
                continue;
            if (!w.pid || (pid && pid != w.pid))
                return 0;
            pid = w.pid;
        }
        return pid;
    };
    // The second pass covers the first one's windows too, so a disagreement there stays 0; it
    // helps where no title matched.
    if (unsigned long pid = only(true))
        return pid;
    return only(false);
}

} // namespace sclinux
