#include "HotkeySaver.h"

#include "OneShot.h"
#include "SaveFile.h"

#include <QMessageBox>

#include <ctime>

namespace sclinux {

void HotkeySaver::TellUser(const QString& message) {
    PrintLine(message);
    if (message_)
        message_->close();
    auto* box = new QMessageBox(QMessageBox::Warning, "SourceCapture", message, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    message_ = box;
    box->open();
}

void HotkeySaver::Finished(capture::Outcome outcome, const QString& address) {
    const QString line = OutcomeLine(outcome, address, text_.size());
    if (outcome != capture::Outcome::Complete && outcome != capture::Outcome::MaybeIncomplete &&
        outcome != capture::Outcome::MaybeAltered) {
        if (!line.isEmpty())
            PrintLine(line);
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string name =
        SaveNameFor(address.toStdString(), local, outcome == capture::Outcome::MaybeIncomplete,
                    outcome == capture::Outcome::MaybeAltered);
    const SaveResult saved = SaveNew(folder_, name, text_.toUtf8().toStdString());
    if (!saved.error.empty()) {
        PrintLine(line);
        TellUser(QStringLiteral("The page source was not saved: ") +
                 QString::fromStdString(saved.error) + QStringLiteral("."));
        return;
    }
    PrintLine(line + QStringLiteral(", saved to ") + QString::fromStdString(saved.path));
}

} // namespace sclinux
