#include "MainWindow.h"

#include "Shell.h"

#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>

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

void MainWindow::Finished(capture::Outcome) {
    ShowProgress(QString());
}

} // namespace sclinux
