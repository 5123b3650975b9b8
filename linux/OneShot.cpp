/*
 * Ends a capture that has no window: writes the collected text as UTF-8 to the file or standard
 * output and leaves the event loop with the exit status. Messages go to standard error, so they
 * never mix with the source.
 */
#include "OneShot.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <cstdio>
#include <utility>

namespace sclinux {

int ExitStatusFor(capture::Outcome outcome) {
    switch (outcome) {
    case capture::Outcome::Complete:
        return 0;
    case capture::Outcome::MaybeIncomplete:
        return 2;
    case capture::Outcome::NothingCopied:
    case capture::Outcome::Cancelled:
        return 1;
    }
    return 1;
}

void OneShot::TellUser(const QString& message) {
    QByteArray line = message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

void OneShot::Finished(capture::Outcome outcome) {
    // Only the first call acts; a later one must not write again or change the status.
    if (std::exchange(finished_, true))
        return;
    int status = ExitStatusFor(outcome);
    // With status 1 there is nothing to write, and an existing output file stays untouched.
    if (status != 1) {
        QByteArray bytes = text_.toUtf8();
        bool written = false;
        if (output_) {
            // QSaveFile replaces the target only at commit, so a failed write leaves the old file
            // whole.
            QSaveFile file(QString::fromStdString(*output_));
            written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
                      file.commit();
        } else {
            // Buffered output may fail only when flushed, so the flush counts as part of the
            // write.
            written = std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()),
                                  stdout) == static_cast<size_t>(bytes.size()) &&
                      std::fflush(stdout) == 0;
        }
        if (!written) {
            TellUser(QStringLiteral("The source could not be written to ") +
                     QString::fromStdString(output_ ? *output_ : "standard output") + ".");
            status = 1;
        }
    }
    QCoreApplication::exit(status);
}

} // namespace sclinux
