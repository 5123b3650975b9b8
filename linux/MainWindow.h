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
    void Finished(capture::Outcome outcome, const QString& address) override;

    // Hotkey mode: the window stays hidden until a capture ends.
    void ShowAtCaptureEnd() { showAtEnd_ = true; }
    // Ctrl+S: asks for a file (a name from the page's address proposed) and saves Memo1's
    // text there as UTF-8.
    void SaveSource();
    // The name the save dialog proposes, in `folder`: from the page's address, marked when the
    // capture may be incomplete, never the name of a file that is there.
    QString ProposedSavePath(const QString& folder) const;
    // Writes Memo1's text to `path`; false (the user told, the file on disk unchanged) when it
    // cannot.
    bool SaveTo(const QString& path);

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
    bool showAtEnd_ = false;
    QString address_;      // of the page last captured
    bool flagged_ = false; // the last capture may be incomplete
    bool altered_ = false; // the browser's source view may have altered the last capture
    QString saveFolder_;   // where the last save went
};

} // namespace sclinux
