/*
 * Ends a windowless capture: writes the text to a file or standard output, reports on standard
 * error and turns the outcome into the exit status. Finished drives it, with ExitStatusFor
 * deciding first whether there is anything to write. Messages stay off standard output, so the
 * source can be piped on unmixed.
 */
#include "OneShot.h"

#include "SaveFile.h"

#include <QCoreApplication>

#include "capture/Messages.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace sclinux {

int ExitStatusFor(capture::Outcome outcome) {
    switch (outcome) {
    case capture::Outcome::Complete:
        return 0;
    case capture::Outcome::MaybeIncomplete:
        return 2;
    case capture::Outcome::MaybeAltered:
        return 3;
    case capture::Outcome::NothingCopied:
    case capture::Outcome::Cancelled:
        return 1;
    }
    // Reached for a value outside the enumeration, which counts as nothing captured.
    return 1;
}

QString OutcomeLine(capture::Outcome outcome, const QString& address, qsizetype characters) {
    const QString page = address.isEmpty() ? QStringLiteral("the page") : address;
    // A negative count is raised to 0 first: cast to an unsigned type, -1 would become a huge
    // number.
    const QString count = QString::fromStdU16String(
        capture::GroupedNumber(static_cast<std::size_t>(std::max<qsizetype>(characters, 0))));
    switch (outcome) {
    case capture::Outcome::Complete:
        return page + QStringLiteral(": complete, ") + count + QStringLiteral(" characters");
    case capture::Outcome::MaybeIncomplete:
        return page + QStringLiteral(": may be incomplete, ") + count +
               QStringLiteral(" characters");
    case capture::Outcome::MaybeAltered:
        return page + QStringLiteral(": may be altered by the browser, ") + count +
               QStringLiteral(" characters");
    case capture::Outcome::NothingCopied:
        return address.isEmpty() ? QString() : page + QStringLiteral(": nothing captured");
    case capture::Outcome::Cancelled:
        return page + QStringLiteral(": cancelled");
    }
    return {};
}

QString Grouped(qsizetype count) {
    return QString::fromStdU16String(
        capture::GroupedNumber(static_cast<std::size_t>(std::max<qsizetype>(count, 0))));
}

void PrintLine(const QString& text) {
    QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

void OneShot::TellUser(const QString& message) {
    PrintLine(message);
}

void OneShot::Finished(capture::Outcome outcome, const QString& address) {
    // The first call wins; a later one neither writes again nor changes the exit status.
    if (std::exchange(finished_, true))
        return;
    int status = ExitStatusFor(outcome);
    // Statuses 2 and 3 are written as well: a doubtful capture is still delivered, and the status
    // carries the doubt.
    if (status != 1) {
        QByteArray bytes = text_.toUtf8();
        bool written = false;
        if (output_) {
            const std::string error = ReplaceFile(*output_, bytes.toStdString());
            written = error.empty();
            if (!written)
                TellUser(QString::fromStdString(error));
        } else {
            // Standard output is buffered, so a full disk may show up at the flush alone; both
            // results must be good.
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
    // The size is counted in UTF-16 units, not in the bytes written: an emoji adds 2 here and 4 to
    // the file.
    if (QString line = OutcomeLine(outcome, address, text_.size()); !line.isEmpty())
        PrintLine(line);
    QCoreApplication::exit(status);
}

} // namespace sclinux
