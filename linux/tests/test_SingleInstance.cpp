/*
 * Plays two starts of the program inside one test process. First runs a SingleInstance on its own
 * thread, where the handler records each request and answers it, while the test's thread calls Ask
 * on the same socket path as a later start would. The cases cover the exchange itself, a socket
 * already taken or left behind, the form of the answer and the file's permissions. Each uses a
 * temporary folder, so no socket is shared between them.
 */
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>

#include <cstring>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace sclinux;

namespace {
// The first start, serving on a thread of its own (as another process would), while the test
// asks from this one as a second start does.
class First {
public:
    explicit First(const QString& path, QString answer = "first got ") {
        instance_ = new SingleInstance(path, [this, answer](const QString& request) {
            // The handler runs on thread_ while the test reads heard_ from its own thread, so both
            // take the mutex.
            QMutexLocker lock(&mutex_);
            heard_ << request;
            return answer + request;
        });
        // Moved before Listen, so that listening starts on the thread whose event loop will serve
        // it. The test's thread cannot serve, being held in Ask until the answer comes.
        instance_->moveToThread(&thread_);
        thread_.start();
        // Blocks until Listen has returned, so listened_ is settled when the constructor ends and
        // needs no lock.
        QMetaObject::invokeMethod(
            instance_, [this] { listened_ = instance_->Listen(); }, Qt::BlockingQueuedConnection);
    }
    ~First() {
        // Deleted on its own thread while that thread's loop still runs. After quit() a blocking
        // call would wait for ever, as no loop would be left to take it.
        QMetaObject::invokeMethod(
            instance_, [this] { delete instance_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    QString listened() const { return listened_; }
    QStringList heard() {
        QMutexLocker lock(&mutex_);
        return heard_;
    }

private:
    QThread thread_;
    SingleInstance* instance_;
    // What Listen returned: empty when it succeeded, otherwise the error.
    QString listened_;
    QMutex mutex_;
    QStringList heard_;
};
} // namespace

TEST(SingleInstance, ASecondStartHandsItsRequestToTheFirst) {
    QTemporaryDir dir;
    const QString path = dir.filePath("sourcecapture-test");
    EXPECT_EQ(SingleInstance::Ask(path, "show", 500), std::nullopt); // none runs yet

    First first(path);
    ASSERT_EQ(first.listened(), "");
    for (const char* request : {"show", "capture", "quit", "hotkey"})
        EXPECT_EQ(SingleInstance::Ask(path, request), QString("first got ") + request);
    // Each request arrived once and in the order asked.
    EXPECT_EQ(first.heard(), QStringList({"show", "capture", "quit", "hotkey"}));

    // A second one cannot take the socket while the first listens, and the first keeps it.
    SingleInstance second(path, [](const QString&) { return QString("second"); });
    EXPECT_NE(second.Listen(), "");
    // The two handlers answer differently, so the reply shows which of them holds the socket after
    // the failed attempt.
    EXPECT_EQ(SingleInstance::Ask(path, "show"), "first got show");
}

TEST(SingleInstance, ASocketLeftByARunThatDiedIsTakenOver) {
    QTemporaryDir dir;
    const QString path = dir.filePath("sourcecapture-test");
    {
        // A socket file that no one listens on, as a killed process leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = path.toLocal8Bit();
        std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
        // bind() creates the socket file, and closing the descriptor does not remove it. With no
        // listen() in between, a connection to it is refused.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    ASSERT_TRUE(QFileInfo::exists(path));
    // A dead socket counts as no running instance, just as a missing file does.
    EXPECT_EQ(SingleInstance::Ask(path, "show", 1000), std::nullopt);
    First next(path, "next got ");
    EXPECT_EQ(next.listened(), "");
    EXPECT_EQ(SingleInstance::Ask(path, "capture"), "next got capture");
}

TEST(SingleInstance, AnswersAreOneLine) {
    QTemporaryDir dir;
    const QString path = dir.filePath("sourcecapture-test");
    First first(path, "two\nlines ");
    ASSERT_EQ(first.listened(), "");
    // The handler's answer is "two\nlines show"; the line break reaches the asker as a space.
    EXPECT_EQ(SingleInstance::Ask(path, "show"), "two lines show");
}

TEST(SingleInstance, TheSocketIsTheUsersAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath("sourcecapture-test");
    First first(path);
    ASSERT_EQ(first.listened(), "");
    // Only the bits for group and others are looked at; the owner's own are left out of the
    // comparison.
    EXPECT_EQ(QFileInfo(path).permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              0);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
