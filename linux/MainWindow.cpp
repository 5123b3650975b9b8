#include "MainWindow.h"

#include "Shell.h"

#include "SaveFile.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>

#include <algorithm>

namespace sclinux {

namespace {
// The form's name, which is its caption too, as in the Windows edition.
const QString kForm1 = QStringLiteral("Form1");
} // namespace

MainWindow::MainWindow(Shell& shell) : shell_(shell) {
    setObjectName(kForm1);
    setWindowTitle(kForm1);
    QFont form("Tahoma");
    form.setPixelSize(11);
    setFont(form);

    button_ = new QPushButton("Button1", this);
    button_->setObjectName("Button1");
    button_->setGeometry(10, 10, 75, 25);

    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("Memo1");
    QFont mono("Courier New");
    mono.setStyleHint(QFont::TypeWriter);
    mono.setPixelSize(15);
    memo_->setFont(mono);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setPlainText("Memo1");
    setTabOrder(button_, memo_);

    resize(kClientWidth, kClientHeight);
    // Centred on the screen, the client area where the Windows edition puts its window.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->geometry();
        move(std::max(area.left(), area.left() + (area.width() - kClientWidth) / 2),
             std::max(area.top(), area.top() + (area.height() - kClientHeight) / 2));
    }
    connect(button_, &QPushButton::clicked, this, [this] { shell_.Press(); });
    auto* save = new QShortcut(QKeySequence::Save, this);
    connect(save, &QShortcut::activated, this, [this] { SaveSource(); });
}

QString MainWindow::ProposedSavePath(const QString& folder) const {
    const std::string name = SaveNameFor(address_.toStdString(), std::nullopt, flagged_, altered_);
    return QString::fromStdString(UnusedPath(folder.toStdString(), name));
}

void MainWindow::SaveSource() {
    QString folder = saveFolder_;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save the page source"), ProposedSavePath(folder),
        QStringLiteral("HTML files (*.html *.htm);;All files (*)"));
    if (!path.isEmpty())
        SaveTo(path);
}

bool MainWindow::SaveTo(const QString& path) {
    const QByteArray bytes = memo_->toPlainText().toUtf8();
    const std::string error = ReplaceFile(path.toStdString(), bytes.toStdString());
    if (!error.empty()) {
        TellUser(QStringLiteral("The page source was not saved (") + QString::fromStdString(error) +
                 QStringLiteral("). Any file that was there is unchanged."));
        return false;
    }
    saveFolder_ = QFileInfo(path).absolutePath();
    return true;
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    memo_->setGeometry(0, kStrip, width(), std::max(0, height() - kStrip));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (shell_.Running())
        shell_.Cancel();
    QWidget::closeEvent(event);
}

unsigned long MainWindow::OwnWindow() const {
    return isVisible() ? static_cast<unsigned long>(winId()) : 0;
}

void MainWindow::ShowText(const QString& text) {
    if (memo_->toPlainText() != text)
        memo_->setPlainText(text);
}

QString MainWindow::ShownText() const {
    return memo_->toPlainText();
}

void MainWindow::ShowProgress(const QString& status) {
    setWindowTitle(status.isEmpty() ? kForm1 : kForm1 + QStringLiteral(" - ") + status);
}

void MainWindow::TellUser(const QString& message) {
    // Shown without a nested event loop, so the capture's own events go on meanwhile.
    if (message_)
        message_->close();
    auto* box =
        new QMessageBox(QMessageBox::Warning, "SourceCapture", message, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    message_ = box;
    box->open();
}

void MainWindow::Finished(capture::Outcome outcome, const QString& address) {
    ShowProgress(QString());
    if (outcome == capture::Outcome::Complete || outcome == capture::Outcome::MaybeIncomplete ||
        outcome == capture::Outcome::MaybeAltered) {
        address_ = address;
        flagged_ = outcome == capture::Outcome::MaybeIncomplete;
        altered_ = outcome == capture::Outcome::MaybeAltered;
    }
    if (showAtEnd_ && !isVisible()) {
        show();
        raise();
        activateWindow();
    }
}

} // namespace sclinux
