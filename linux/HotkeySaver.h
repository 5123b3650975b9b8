// Hotkey mode with --save-dir: no window; each capture goes to a new file in the folder,
// named from the page's address and the time. What the user must know goes to standard
// error and, as there is no window to show it in, to a message box.
#pragma once

#include "View.h"

#include <QPointer>
#include <QString>

#include <string>

class QMessageBox;

namespace sclinux {

class HotkeySaver : public WindowlessView {
public:
    explicit HotkeySaver(std::string folder) : folder_(std::move(folder)) {}

    void TellUser(const QString& message) override;
    void Finished(capture::Outcome outcome, const QString& address) override;

private:
    std::string folder_;
    QPointer<QMessageBox> message_;
};

} // namespace sclinux
