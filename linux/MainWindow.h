// Form1: the window of the Windows edition, in Qt Widgets: Button1 at the top left and
// Memo1 filling the client area below a 39-pixel strip.
#pragma once

#include "View.h"

#include <QPointer>
#include <QWidget>

class QMessageBox;
class QPlainTextEdit;
class QPushButton;

namespace sclinux {

class Shell;

class MainWindow : public QWidget, public View {
    Q_OBJECT
public:
    explicit MainWindow(Shell& shell);

    // View
    unsigned long OwnWindow() const override;
    void ShowText(const QString& text) override;
    QString ShownText() const override;
    void ShowProgress(const QString& status) override;
    void TellUser(const QString& message) override;
    void Finished(capture::Outcome outcome) override;

    static constexpr int kClientWidth = 1212;
    static constexpr int kClientHeight = 580;
    static constexpr int kStrip = 39;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Shell& shell_;
    QPushButton* button_;
    QPlainTextEdit* memo_;
    QPointer<QMessageBox> message_;
};

} // namespace sclinux
