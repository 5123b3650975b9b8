// One capture without the window's button: the source goes to a file or standard output as
// UTF-8, the message to standard error, and the outcome becomes the exit status.
#pragma once

#include "View.h"

#include <optional>
#include <string>

namespace sclinux {

// 0: complete; 2: possibly incomplete (still written); 1: nothing came.
int ExitStatusFor(capture::Outcome outcome);

// The line for standard error at a capture's end: "http://host/page.html: complete, 10,240
// characters" (or "may be incomplete", "nothing captured"); empty when it has nothing to say.
QString OutcomeLine(capture::Outcome outcome, const QString& address, qsizetype characters);
// 10240 as "10,240", as every count the user reads.
QString Grouped(qsizetype count);
// Writes one line to standard error.
void PrintLine(const QString& line);

class OneShot : public WindowlessView {
public:
    explicit OneShot(std::optional<std::string> output) : output_(std::move(output)) {}

    void TellUser(const QString& message) override;
    void Finished(capture::Outcome outcome, const QString& address) override;

private:
    std::optional<std::string> output_;
    bool finished_ = false;
};

} // namespace sclinux
