/*
 * Turns the events of a capture into lines stamped with the milliseconds since Start, and its end
 * into a small file of key=value lines. Focus, Title and Work compare what they get with the
 * values kept from the last call and reach Note only on a change. Start must come before them, as
 * it sets the clock, forgets the old focus and title and opens the trace. Finish writes the last
 * line while the trace is still open, then works out the outcome from the two times kept.
 */
#include "CaptureTrace.h"

#include <QByteArray>
#include <QSaveFile>

namespace sclinux {

namespace {

// Both the trace's last line and the .outcome file use these words, so a changed word changes
// both.
const char* OutcomeName(capture::Outcome outcome) {
    switch (outcome) {
    case capture::Outcome::Complete:
        return "complete";
    case capture::Outcome::MaybeIncomplete:
        return "maybe-incomplete";
    case capture::Outcome::MaybeAltered:
        return "maybe-altered";
    case capture::Outcome::NothingCopied:
        return "nothing";
    case capture::Outcome::Cancelled:
        return "cancelled";
    }
    return "unknown";
}

} // namespace

void CaptureTrace::Start() {
    pressedAt_ = std::chrono::steady_clock::now();
    // The zero time means that nothing was shown yet, which Finish writes as shown_ms=-1. A time
    // left from the capture before would lie ahead of pressedAt_ and give a negative figure.
    shownAt_ = {};
    focus_.clear();
    title_.clear();
    Open();
}

void CaptureTrace::Open() {
    if (!report_)
        return;
    // A QFile must not get a new name while it is open, as it still is when the last capture never
    // reached Finish.
    traceFile_.close();
    traceFile_.setFileName(QString::fromStdString(*report_ + ".trace"));
    // Unbuffered: each line reaches the file as it is written, whatever happens next.
    if (!traceFile_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        qWarning("--report: %s cannot be written: %s", qPrintable(traceFile_.fileName()),
                 qPrintable(traceFile_.errorString()));
}

void CaptureTrace::Note(const QString& what) {
    if (!report_ || !traceFile_.isOpen())
        return;
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now() - pressedAt_).count();
    // The text goes in last, so a page title that contains "%1" is written as it stands and not
    // taken for a place to fill.
    traceFile_.write(QStringLiteral("%1 %2\n").arg(ms).arg(what).toUtf8());
}

void CaptureTrace::Focus(const QString& seen) {
    if (report_ && seen != focus_)
        Note(focus_ = seen);
}

void CaptureTrace::Title(const QString& title) {
    if (report_ && title != title_)
        Note(QStringLiteral("title ") + (title_ = title));
}

void CaptureTrace::WorkMarked(capture::Millis now, int fresh, int processes) {
    // The mark is the first sample, with 0 ms of CPU, and the state begins as idle. A first
    // verdict of idle with the same process counts therefore writes no line.
    work_ = WorkSeen{{{now, 0}}, false, fresh, processes, std::nullopt};
}

void CaptureTrace::Work(capture::Millis now, const capture::BrowserWork& work, int processes,
                        const capture::Rules& rules) {
    if (!report_)
        return;
    WorkSeen& t = work_;
    // An unknown count differs from a known 0, so a first count of 0 is noted too. A count that
    // becomes unknown is written as 0.
    if (work.networkRead != t.networkRead) {
        Note(QStringLiteral("network: %1 bytes read").arg(work.networkRead.value_or(0)));
        t.networkRead = work.networkRead;
    }
    // Busy or idle by the core's own rule, over the window it judges a press by.
    t.samples.emplace_back(now, work.cpu);
    // Leaves in front the youngest sample that is at least idleBeforePress old. With 500 ms and
    // samples at 0, 200, 400 and 700, at 700 the one at 0 goes (700 - 200 = 500) and the one at
    // 200 stays (700 - 400 = 300).
    while (t.samples.size() > 2 && now - t.samples[1].first >= rules.idleBeforePress)
        t.samples.pop_front();
    const auto [since, cpuThen] = t.samples.front();
    const bool changedProcesses = work.fresh != t.fresh || processes != t.processes;
    // Until the samples span the whole window only a change in the process counts is written,
    // judged over the shorter time there is.
    if (now - since >= rules.idleBeforePress || changedProcesses) {
        const bool busy = !rules.Idle(now - since, work.cpu - cpuThen);
        if (busy != t.busy || changedProcesses)
            Note(QStringLiteral("work %1: %2 ms of CPU, %3 fresh of %4 processes")
                     .arg(busy ? QStringLiteral("busy") : QStringLiteral("idle"))
                     .arg(work.cpu)
                     .arg(work.fresh)
                     .arg(processes));
        t.busy = busy;
        t.fresh = work.fresh;
        t.processes = processes;
    }
}

void CaptureTrace::Shown(const QByteArray& text) {
    shownAt_ = std::chrono::steady_clock::now();
    if (!report_)
        return;
    // QSaveFile puts the text in place only at commit, so a reader never finds half of it under
    // this name.
    QSaveFile file(QString::fromStdString(*report_ + ".text"));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text);
        file.commit();
    }
}

void CaptureTrace::Finish(capture::Outcome outcome, const QString& message,
                          const QString& address) {
    if (!report_)
        return;
    // A capture that ends before it starts (keys missing at the press) has a trace of its
    // own, its outcome alone.
    if (!traceFile_.isOpen())
        Open();
    Note(QStringLiteral("finished %1").arg(OutcomeName(outcome)));
    // Closed before the outcome is written, so that whoever sees this capture's new .outcome finds
    // its trace ended.
    traceFile_.close();
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    long long shownMs = shownAt_ == std::chrono::steady_clock::time_point{}
                            ? -1
                            : duration_cast<milliseconds>(shownAt_ - pressedAt_).count();
    QSaveFile file(QString::fromStdString(*report_ + ".outcome"));
    if (!file.open(QIODevice::WriteOnly))
        return;
    // A line break in the message becomes a space, since it would otherwise start a line that
    // reads like another key.
    QByteArray out = QByteArray("outcome=") + OutcomeName(outcome) +
                     "\nshown_ms=" + QByteArray::number(shownMs) +
                     "\nmessage=" + message.toUtf8().replace('\n', ' ') +
                     "\naddress=" + address.toUtf8() + "\n";
    file.write(out);
    file.commit();
}

} // namespace sclinux
