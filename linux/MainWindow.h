// The Linux edition's window: a Capture button and Save beside it, the captured source in a
// word-wrapping text box with Find (Ctrl+F), and a status line that says which page was
// captured, how large it is, how the capture ended and where it was saved. A press that fails
// leaves the text that was there.
#pragma once

#include "View.h"

#include <QMainWindow>
#include <QPointer>

#include <chrono>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace sclinux {

class Shell;

class MainWindow : public QMainWindow, public View {
    Q_OBJECT
public:
    explicit MainWindow(Shell& shell);

    // View
    unsigned long OwnWindow() const override;
    void Started() override;
    void ShowText(const QString& text) override;
    QString ShownText() const override;
    void ShowProgress(const QString& status) override;
    void TellUser(const QString& message) override;
    // A note that needs no answer (such as who owns the hotkey): the status line says it, no
    // message box.
    void SetNote(const QString& note);
    void Finished(capture::Outcome outcome, const QString& address) override;

    // Hotkey mode: the window stays hidden until a capture ends, and closing it hides it.
    void ShowAtCaptureEnd() { showAtEnd_ = true; }
    // Brings the window up in front (the tray's Show, a second start).
    void Present();
    // A capture that a save could not keep: shown here, unsaved, and the save dialog offered.
    void TakeUnsaved(const QString& text, capture::Outcome outcome, const QString& address,
                     const QString& why);
    // Ctrl+S: asks for a file (a name from the page's address proposed) and saves the text
    // there as UTF-8.
    void SaveSource();
    // The name the save dialog proposes, in `folder`: from the page's address, marked when the
    // capture may be incomplete, never the name of a file that is there.
    QString ProposedSavePath(const QString& folder) const;
    // Writes the text to `path`; false (the user told and offered another place, the file on
    // disk unchanged) when it cannot.
    bool SaveTo(const QString& path);
    // The folder the save dialog opens in when nothing was saved yet (the settings').
    void SetSaveFolder(const QString& folder) { defaultFolder_ = folder; }
    // Runs after each save with the file's path (the tray's last captures).
    void OnSaved(std::function<void(const QString&, const QString&, capture::Outcome)> saved) {
        saved_ = std::move(saved);
    }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ShowFind();
    void FindNext(bool backwards);
    void UpdateStatus();
    void SetCaption(const QString& progress);

    Shell& shell_;
    QPushButton* capture_;
    QPushButton* save_;
    QPlainTextEdit* text_;
    QWidget* findBar_;
    QLineEdit* findText_;
    QLabel* findResult_;
    QLabel* status_;
    QPointer<QMessageBox> message_;
    bool showAtEnd_ = false;
    bool capturing_ = false;
    bool emptyPending_ = false; // the capture asked for an empty text box: kept until its end
    bool unsaved_ = false;      // the text is a capture that no file holds
    QString address_;           // of the page last captured
    capture::Outcome outcome_ = capture::Outcome::NothingCopied; // of the capture shown
    QString statusNote_; // the last capture's end, or what went wrong
    QString savedTo_;    // the file the text is in
    QString saveFolder_; // where the last save went
    QString defaultFolder_;
    std::function<void(const QString&, const QString&, capture::Outcome)> saved_;
    // Keys that came before Qt made the window active, matched once it is.
    struct EarlyKey {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<EarlyKey> earlyKeys_;
};

} // namespace sclinux
