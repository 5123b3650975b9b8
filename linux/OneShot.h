// One capture without the window's button: the source goes to a file or standard output as
// UTF-8, the message to standard error, and the outcome becomes the exit status.
#pragma once

#include "View.h"

#include <optional>
#include <string>

namespace sclinux {

// 0: complete; 2: possibly incomplete (still written); 1: nothing came.
int ExitStatusFor(capture::Outcome outcome);

class OneShot : public View {
public:
    explicit OneShot(std::optional<std::string> output) : output_(std::move(output)) {}

    unsigned long OwnWindow() const override { return 0; }
    void ShowText(const QString& text) override { text_ = text; }
    QString ShownText() const override { return text_; }
    void ShowProgress(const QString&) override {}
    void TellUser(const QString& message) override;
    void Finished(capture::Outcome outcome) override;

private:
    std::optional<std::string> output_;
    QString text_;
    bool finished_ = false;
};

} // namespace sclinux
