// The settings dialog: the hotkey (taken at once when OK is pressed; a combination that is
// taken or not allowed is refused with the reason and the dialog stays), the save folder and
// the browser to prefer.
#pragma once

#include "Settings.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QKeySequenceEdit;
class QLabel;
class QLineEdit;

namespace sclinux {

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // `apply` takes the settings chosen and answers what is wrong with them (empty: taken).
    SettingsDialog(const StoredSettings& current, const QString& hotkeyInForce,
                   std::function<QString(const StoredSettings&)> apply, QWidget* parent = nullptr);

    void accept() override;

private:
    StoredSettings current_;
    std::function<QString(const StoredSettings&)> apply_;
    QKeySequenceEdit* hotkey_;
    QLineEdit* folder_;
    QComboBox* browser_;
    QLabel* error_;
};

} // namespace sclinux
