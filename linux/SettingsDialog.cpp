/*
 * Builds the settings form and, on OK, gathers its fields into a StoredSettings for the callback,
 * whose answer decides whether the dialog closes. The callback does the checking and the applying;
 * the dialog itself only shows the reason for a refusal. Cancel goes to reject, which leaves the
 * callback uncalled.
 */
#include "SettingsDialog.h"

#include "WindowChoice.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sclinux {

// The hotkey in force comes apart from `current`, whose own hotkey may be empty to mean the
// default. `apply` must hold a function, since accept calls it without a test.
SettingsDialog::SettingsDialog(const StoredSettings& current, const QString& hotkeyInForce,
                               std::function<QString(const StoredSettings&)> apply, QWidget* parent)
    : QDialog(parent), current_(current), apply_(std::move(apply)) {
    setObjectName(QStringLiteral("settingsDialog"));
    setWindowTitle(QStringLiteral("SourceCapture Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;

    auto* hotkeyRow = new QHBoxLayout;
    hotkey_ = new QKeySequenceEdit(QKeySequence(hotkeyInForce), this);
    hotkey_->setObjectName(QStringLiteral("hotkeyEdit"));
    hotkey_->setToolTip(QStringLiteral("Press the combination: Ctrl, Alt or Meta with a key"));
    auto* reset = new QPushButton(QStringLiteral("&Default"), this);
    reset->setToolTip(QStringLiteral("Ctrl+Alt+U"));
    // Only fills the field; the default hotkey is taken no earlier than any other, when OK is
    // pressed.
    connect(reset, &QPushButton::clicked, this,
            [this] { hotkey_->setKeySequence(QKeySequence(QString::fromLatin1(kDefaultHotkey))); });
    hotkeyRow->addWidget(hotkey_, 1);
    hotkeyRow->addWidget(reset);
    form->addRow(QStringLiteral("&Hotkey:"), hotkeyRow);

    auto* folderRow = new QHBoxLayout;
    folder_ = new QLineEdit(current.saveDir, this);
    folder_->setObjectName(QStringLiteral("saveFolderEdit"));
    folder_->setPlaceholderText(QStringLiteral("none: hotkey captures show in the window"));
    folder_->setClearButtonEnabled(true);
    auto* choose = new QPushButton(QStringLiteral("C&hoose…"), this);
    connect(choose, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Save folder for hotkey captures"), folder_->text());
        // A cancelled folder dialog returns an empty string, and the folder entered before then
        // stays.
        if (!chosen.isEmpty())
            folder_->setText(chosen);
    });
    folderRow->addWidget(folder_, 1);
    folderRow->addWidget(choose);
    form->addRow(QStringLiteral("&Save folder:"), folderRow);

    browser_ = new QComboBox(this);
    browser_->setObjectName(QStringLiteral("browserBox"));
    browser_->setEditable(true);
    // The item's data, not its label, is what gets stored: "Any browser" carries an empty string,
    // which means no preference.
    browser_->addItem(QStringLiteral("Any browser"), QString());
    for (const std::string& name : DefaultBrowserNames())
        browser_->addItem(QString::fromStdString(name), QString::fromStdString(name));
    // A stored name outside the default list has no item to select, so it goes into the edit field
    // as text and is not lost on the next OK.
    if (current.browser.isEmpty())
        browser_->setCurrentIndex(0);
    else if (int i = browser_->findData(current.browser); i >= 0)
        browser_->setCurrentIndex(i);
    else
        browser_->setEditText(current.browser);
    form->addRow(QStringLiteral("&Browser:"), browser_);
    layout->addLayout(form);

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("settingsError"));
    error_->setWordWrap(true);
    QPalette warn = error_->palette();
    warn.setColor(QPalette::WindowText, QColor(0xb0, 0x20, 0x20));
    error_->setPalette(warn);
    error_->hide();
    layout->addWidget(error_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(480);
}

void SettingsDialog::accept() {
    // Starts from a copy of the settings given, so that what the form does not show, the recent
    // captures, passes through unchanged.
    StoredSettings chosen = current_;
    const QKeySequence sequence = hotkey_->keySequence();
    // The edit can record several combinations in a row, and only the first counts: "Ctrl+K,
    // Ctrl+B" becomes "Ctrl+K".
    chosen.hotkey = sequence.isEmpty() ? QString() : QKeySequence(sequence[0]).toString();
    chosen.saveDir = folder_->text().trimmed();
    // The text is looked up because typing in an editable box need not move its current index. A
    // listed label gives its item's data, so "Any browser" gives an empty string; another name is
    // taken as typed, without the spaces around it.
    const int index = browser_->findText(browser_->currentText());
    chosen.browser =
        index >= 0 ? browser_->itemData(index).toString() : browser_->currentText().trimmed();
    // Runs while the dialog is still open, so a refusal can be shown and the fields corrected. It
    // may therefore be called several times before the dialog closes.
    const QString problem = apply_(chosen);
    if (!problem.isEmpty()) {
        error_->setText(problem);
        error_->show();
        return;
    }
    QDialog::accept();
}

} // namespace sclinux
