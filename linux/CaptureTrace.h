// The Linux edition's --report: one line per key, clipboard change and read, focus request,
// change of the focus or of the browser's title, with the time since the press, so that
// measurements can say where a capture's time went and a failed test what the capture saw.
// The trace (REPORT.trace) is written line by line as the capture goes, each line flushed,
// so that a capture that never ends still leaves what it saw; the text shown (REPORT.text)
// and, at the capture's end, the outcome (REPORT.outcome) go beside it. Without --report it
// keeps nothing.
#pragma once

#include "capture/Port.h"
#include "capture/Rules.h"

#include <QFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace sclinux {

class CaptureTrace : public QObject {
    Q_OBJECT
public:
    explicit CaptureTrace(std::optional<std::string> report) : report_(std::move(report)) {}

    bool On() const { return report_.has_value(); }
    // A capture starts: the clock runs from now, the trace file starts afresh and what the
    // last capture's lines named goes.
    void Start();
    std::chrono::steady_clock::time_point PressedAt() const { return pressedAt_; }

    // The focus and the browser's title as the capture saw them: named when they changed.
    void Focus(const QString& seen);
    void Title(const QString& title);
    // The browser's work from its mark on: busy or idle by the core's rule over its
    // idleBeforePress or more, how many helper processes ran and what the network service
    // had read, named when they changed.
    void WorkMarked(capture::Millis now, int fresh, int processes);
    void Work(capture::Millis now, const capture::BrowserWork& work, int processes,
              const capture::Rules& rules);
    // The text was shown (as `text`, in the report's .text file).
    void Shown(const QByteArray& text);
    // The capture ended: the trace's last line and the file closed, then its outcome, with the
    // user's last message and the page's address.
    void Finish(capture::Outcome outcome, const QString& message, const QString& address);

public slots:
    // One line of the trace, written at once; between captures there is nothing to write to.
    void Note(const QString& what);

private:
    void Open();

    std::optional<std::string> report_;
    std::chrono::steady_clock::time_point pressedAt_{};
    std::chrono::steady_clock::time_point shownAt_{};
    QFile traceFile_;
    QString focus_;
    QString title_;
    struct WorkSeen {
        std::deque<std::pair<capture::Millis, capture::Millis>> samples; // time, CPU
        bool busy = false;
        int fresh = -1;
        int processes = -1;
        std::optional<std::uint64_t> networkRead; // what the network service had read
    } work_;
};

} // namespace sclinux
