/*
 * Shows a captured page source in an editable text box and lets the user search it and save it to
 * a file. A capture reports through Started, then ShowText, ShowProgress and TellUser, and ends
 * with Finished, which settles the text, its address and its outcome. Those, with unsaved_ and
 * savedTo_, drive the status line, the proposed file name and the question at closing. Started
 * must come first, because capturing_ decides whether a text counts as the capture's or as another
 * program's copy.
 */
#include "MainWindow.h"

#include "OneShot.h"
#include "SaveFile.h"
#include "Shell.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace sclinux {

namespace {
const QString kCaption = QStringLiteral("SourceCapture");

// The outcomes whose text replaces the one before; for the others Finished leaves the address,
// outcome and save state as they were.
bool Captured(capture::Outcome outcome) {
    return outcome == capture::Outcome::Complete || outcome == capture::Outcome::MaybeIncomplete ||
           outcome == capture::Outcome::MaybeAltered;
}
} // namespace

// Qt's parent links own the widgets made here, so nothing deletes them by hand. UpdateStatus asks
// the shell for the hotkey's text, so the shell must be able to answer while this constructor
// runs. The window is not shown here.
MainWindow::MainWindow(Shell& shell) : shell_(shell) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowIcon(QApplication::windowIcon());
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    auto* buttons = new QHBoxLayout;
    capture_ = new QPushButton(QIcon::fromTheme(QStringLiteral("edit-copy")),
                               QStringLiteral("&Capture"), central);
    capture_->setObjectName(QStringLiteral("captureButton"));
    capture_->setToolTip(QStringLiteral("Capture the source of the page that the browser shows"));
    capture_->setDefault(true);
    save_ = new QPushButton(QIcon::fromTheme(QStringLiteral("document-save")),
                            QStringLiteral("&Save…"), central);
    save_->setObjectName(QStringLiteral("saveButton"));
    save_->setToolTip(QStringLiteral("Save the source to a file (Ctrl+S)"));
    save_->setEnabled(false);
    auto* hint = new QLabel(central);
    hint->setObjectName(QStringLiteral("hintLabel"));
    hint->setForegroundRole(QPalette::PlaceholderText);
    hint->setText(QStringLiteral("Find: Ctrl+F"));
    buttons->addWidget(capture_);
    buttons->addWidget(save_);
    buttons->addStretch(1);
    buttons->addWidget(hint);
    layout->addLayout(buttons);

    text_ = new QPlainTextEdit(central);
    text_->setObjectName(QStringLiteral("sourceText"));
    // SaveTo reads this box, so what the user edits here goes into the file.
    text_->setReadOnly(false);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Page source often has very long runs without a space; these wrap too. The wrapping is for
    // display only and adds no line breaks to the saved text.
    text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text_->setPlaceholderText(
        QStringLiteral("Open the page in the browser, then press Capture (or the hotkey while "
                       "the browser is in front): its source shows here."));
    layout->addWidget(text_, 1);

    findBar_ = new QWidget(central);
    findBar_->setObjectName(QStringLiteral("findBar"));
    auto* find = new QHBoxLayout(findBar_);
    find->setContentsMargins(0, 0, 0, 0);
    auto* findLabel = new QLabel(QStringLiteral("Find:"), findBar_);
    findText_ = new QLineEdit(findBar_);
    findText_->setObjectName(QStringLiteral("findText"));
    findText_->setClearButtonEnabled(true);
    findLabel->setBuddy(findText_);
    auto* previous = new QPushButton(QStringLiteral("&Previous"), findBar_);
    auto* next = new QPushButton(QStringLiteral("&Next"), findBar_);
    findResult_ = new QLabel(findBar_);
    auto* closeFind = new QToolButton(findBar_);
    closeFind->setIcon(QIcon::fromTheme(QStringLiteral("window-close")));
    closeFind->setText(QStringLiteral("×"));
    closeFind->setToolTip(QStringLiteral("Close the find bar (Esc)"));
    find->addWidget(findLabel);
    find->addWidget(findText_, 1);
    find->addWidget(previous);
    find->addWidget(next);
    find->addWidget(findResult_);
    find->addWidget(closeFind);
    findBar_->hide();
    layout->addWidget(findBar_);
    setCentralWidget(central);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusText"));
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusBar()->addWidget(status_, 1);
    statusBar()->setSizeGripEnabled(true);
    SetCaption(QString());
    UpdateStatus();

    resize(960, 640);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centred in the area that panels leave free: in 1920 x 1040 the window is offset by 480
        // and 200. On a screen 800 wide the offset would be -80, and the limit of 0 keeps the left
        // edge in view.
        const QRect area = screen->availableGeometry();
        move(area.left() + std::max(0, (area.width() - width()) / 2),
             area.top() + std::max(0, (area.height() - height()) / 2));
    }
    connect(
        capture_, &QPushButton::clicked, this, [this] { shell_.Press(); });
    connect(save_, &QPushButton::clicked, this, [this] { SaveSource(); });
    auto* saveKey = new QShortcut(QKeySequence::Save, this);
    connect(saveKey, &QShortcut::activated, this, [this] { SaveSource(); });
    auto* findKey = new QShortcut(QKeySequence::Find, this);
    connect(findKey, &QShortcut::activated, this, [this] { ShowFind(); });
    auto* findNextKey = new QShortcut(QKeySequence::FindNext, this);
    connect(findNextKey, &QShortcut::activated, this, [this] { FindNext(false); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), findBar_);
    // Esc closes the bar only while the focus is inside it, so the key keeps its usual meaning in
    // the text box.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, closeFind, &QToolButton::click);
    connect(
        closeFind, &QToolButton::clicked, this,
        [this] {
            findBar_->hide();
            // The focus may have been in the bar that was just hidden; in the text box, typing and
            // the arrow keys work again from the match found last.
            text_->setFocus();
        });
    connect(
        findText_, &QLineEdit::returnPressed, this,
        [this] { FindNext(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier); });
    // A result such as "not found" belongs to the words searched for, so it goes as soon as they
    // change.
    connect(
        findText_, &QLineEdit::textChanged, this, [this] { findResult_->clear(); });
    connect(
        next, &QPushButton::clicked, this, [this] { FindNext(false); });
    connect(
        previous, &QPushButton::clicked, this, [this] { FindNext(true); });
    // The signal also comes when the program sets the text, so captures, pasted copies and the
    // user's edits all keep the button right without further calls.
    connect(text_, &QPlainTextEdit::textChanged, this,
            [this] { save_->setEnabled(!text_->document()->isEmpty()); });
}

void MainWindow::SetCaption(const QString& progress) {
    setWindowTitle(progress.isEmpty() ? kCaption : kCaption + QStringLiteral(" - ") + progress);
}

// Builds the line from the note and the save state. With a note "N" it reads "N — saved to
// /home/u/a.html" or "N — not saved"; a saved path wins over unsaved_. Only when both parts are
// empty does the hotkey hint appear.
void MainWindow::UpdateStatus() {
    QString line = statusNote_;
    if (!savedTo_.isEmpty())
        line += (line.isEmpty() ? QString() : QStringLiteral(" — ")) + QStringLiteral("saved to ") +
                savedTo_;
    else if (unsaved_)
        line += QStringLiteral(" — not saved");
    if (line.isEmpty())
        line = QStringLiteral("Ready. Hotkey: %1").arg(QString::fromStdString(shell_.HotkeyText()));
    status_->setText(line);
}

void MainWindow::ShowFind() {
    findBar_->show();
    // Qt gives line breaks in a selection as paragraph separators. A selection over several lines
    // cannot be typed in the one-line field, so the words searched for before stay.
    if (text_->textCursor().hasSelection() &&
        !text_->textCursor().selectedText().contains(QChar::ParagraphSeparator))
        findText_->setText(text_->textCursor().selectedText());
    findText_->setFocus();
    findText_->selectAll();
}

// A match becomes the text box's selection, so the next call goes on from there. If nothing
// follows, the search runs once more from the other end: with the only match above the cursor,
// Next finds it and says "from the top".
void MainWindow::FindNext(bool backwards) {
    const QString what = findText_->text();
    // F3 before any search lands here and opens the bar instead.
    if (what.isEmpty()) {
        ShowFind();
        return;
    }
    const QTextDocument::FindFlags flags =
        backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    if (text_->find(what, flags)) {
        findResult_->clear();
        return;
    }
    // From the other end once, as find bars do.
    QTextCursor start = text_->textCursor();
    QTextCursor wrapped(text_->document());
    wrapped.movePosition(backwards ? QTextCursor::End : QTextCursor::Start);
    text_->setTextCursor(wrapped);
    if (text_->find(what, flags)) {
        findResult_->setText(QStringLiteral("from the %1").arg(backwards ? "end" : "top"));
        return;
    }
    // The second search started from an end of the document; this puts the user's cursor and
    // selection back.
    text_->setTextCursor(start);
    findResult_->setText(QStringLiteral("not found"));
}

// The name comes from address_ and outcome_, so both must belong to the shown text before the
// dialog opens.
QString MainWindow::ProposedSavePath(const QString& folder) const {
    const std::string name = SaveNameFor(address_.toStdString(), std::nullopt,
                                         outcome_ == capture::Outcome::MaybeIncomplete,
                                         outcome_ == capture::Outcome::MaybeAltered);
    return QString::fromStdString(UnusedPath(folder.toStdString(), name));
}

// The folder of the last save comes first, then the default folder, then Documents. If the one
// chosen is no longer a folder, such as an unplugged drive, the home folder is used rather than
// the next in that order. Ctrl+S comes here even while the button is disabled, hence the check for
// an empty text.
void MainWindow::SaveSource() {
    if (text_->document()->isEmpty())
        return;
    QString folder = saveFolder_;
    if (folder.isEmpty())
        folder = defaultFolder_;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save the page source"), ProposedSavePath(folder),
        QStringLiteral("HTML files (*.html *.htm);;All files (*)"));
    // Cancelling the dialog gives an empty path and leaves unsaved_ as it was, which closeEvent
    // relies on.
    if (!path.isEmpty())
        SaveTo(path);
}

// Writes the box's text as UTF-8. On failure it returns false at once, with the save state
// untouched and a message box left open; on success it records the path and folder.
bool MainWindow::SaveTo(const QString& path) {
    const QByteArray bytes = text_->toPlainText().toUtf8();
    const std::string error = ReplaceFile(path.toStdString(), bytes.toStdString());
    if (!error.empty()) {
        // The text stays, and another place is offered at once.
        if (message_)
            message_->close();
        auto* box = new QMessageBox(
            QMessageBox::Warning, kCaption,
            QStringLiteral("The page source was not saved to %1 (%2). Any file that was there "
                           "is unchanged, and the text is still here.")
                .arg(path, QString::fromStdString(error)),
            QMessageBox::Cancel, this);
        box->setObjectName(QStringLiteral("saveFailedBox"));
        QPushButton* elsewhere =
            box->addButton(QStringLiteral("Save &Elsewhere…"), QMessageBox::AcceptRole);
        box->setDefaultButton(elsewhere);
        box->setAttribute(Qt::WA_DeleteOnClose);
        connect(elsewhere, &QPushButton::clicked, this, [this] {
            // The dialog would otherwise open again in the folder of the last save, perhaps the
            // one that just failed. It is started from the event loop, after this click has been
            // handled, because it runs an event loop of its own.
            saveFolder_ = QDir::homePath();
            QTimer::singleShot(0, this, [this] { SaveSource(); });
        });
        message_ = box;
        box->open();
        return false;
    }
    saveFolder_ = QFileInfo(path).absolutePath();
    // Set before UpdateStatus and the callback, since both use the new path.
    savedTo_ = QFileInfo(path).absoluteFilePath();
    unsaved_ = false;
    UpdateStatus();
    if (saved_)
        saved_(savedTo_, address_, outcome_);
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The capture is told to stop before the question is asked, so answering Cancel there keeps
    // the window but does not resume the capture.
    if (shell_.Running())
        shell_.Cancel();
    if (unsaved_ && !showAtEnd_) {
        const auto answer = QMessageBox::question(
            this, kCaption,
            QStringLiteral("The capture of %1 is not saved. Save it before closing?")
                .arg(address_.isEmpty() ? QStringLiteral("the page") : address_),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
        if (answer == QMessageBox::Cancel) {
            event->ignore();
            return;
        }
        if (answer == QMessageBox::Save) {
            SaveSource();
            // SaveSource returns nothing, so unsaved_ tells how it went: a dismissed dialog or a
            // failed write leaves it true, and the window stays open with its text.
            if (unsaved_) {
                event->ignore();
                return;
            }
        }
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // The compositor gives the window the keyboard as it makes it active, and Qt applies the
    // activation a moment later; a key that comes in the same read as the activation (Alt+C
    // as the window comes forward on a busy machine) is matched against the shortcuts and
    // mnemonics while none of the window's can match yet, and nothing takes it. Such a key
    // with Ctrl, Alt or Meta is kept and matched once the window is active.
    constexpr auto kShortcutModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    constexpr std::size_t kMostEarlyKeys = 8;
    // Repeats of a held key are left out, so one press is replayed once. Keys without such a
    // modifier, and those beyond the eighth, take Qt's normal way.
    if (QApplication::activeWindow() != this && (event->modifiers() & kShortcutModifiers) &&
        !event->isAutoRepeat() && earlyKeys_.size() < kMostEarlyKeys) {
        earlyKeys_.push_back(
            {event->key(), event->modifiers(), event->text(), std::chrono::steady_clock::now()});
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// Replays the keys that keyPressEvent kept, in the order they came. The same event also comes when
// the window loses activation, so the active window is checked as well.
void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || QApplication::activeWindow() != this ||
        earlyKeys_.empty())
        return;
    // A key from long before the activation belongs to no press the user still waits for.
    constexpr auto kEarlyKeyLimit = std::chrono::seconds(2);
    const auto now = std::chrono::steady_clock::now();
    // The list is emptied before any key is sent: a replayed key may open a dialog and change the
    // activation again, and must not be replayed a second time.
    for (const EarlyKey& k : std::exchange(earlyKeys_, {})) {
        // A key kept 0.3 s before the activation is sent; one from 2.5 s before is dropped.
        if (now - k.at > kEarlyKeyLimit)
            continue;
        // Sent, not spontaneous, so that Qt tries the shortcuts and mnemonics first.
        QPointer<QWidget> target = focusWidget() ? focusWidget() : this;
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.text);
        QCoreApplication::sendEvent(target, &press);
        // The press may have run an action that deleted the widget; then there is nothing to
        // release the key on.
        if (!target)
            continue;
        QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers, k.text);
        QCoreApplication::sendEvent(target, &release);
    }
}

unsigned long MainWindow::OwnWindow() const {
    // Visibility is tested first because winId() would create a native window for one that has
    // none yet.
    return isVisible() ? static_cast<unsigned long>(winId()) : 0;
}

void MainWindow::Started() {
    capturing_ = true;
    emptyPending_ = false;
    statusNote_ = QStringLiteral("Capturing…");
    // Written directly, because UpdateStatus would add the save state of the text before to
    // "Capturing…".
    status_->setText(statusNote_);
}

void MainWindow::ShowText(const QString& text) {
    // The capture empties the box at its start; here the text that was there stays until the
    // capture has a text of its own, so a press that fails loses nothing.
    if (capturing_ && text.isEmpty()) {
        // Finished decides what becomes of this: a successful capture clears the box, any other
        // outcome drops the request. Until then ShownText still returns the earlier text.
        emptyPending_ = true;
        return;
    }
    emptyPending_ = false;
    // Setting the same text again would lose the cursor, the selection and the undo history.
    if (text_->toPlainText() != text)
        text_->setPlainText(text);
    savedTo_.clear();
    unsaved_ = !text.isEmpty();
    if (!capturing_) {
        // Another program's copy, shown as it came.
        address_.clear();
        outcome_ = capture::Outcome::Complete;
        statusNote_ =
            QStringLiteral("A copy from another program, %1 characters").arg(Grouped(text.size()));
        // Text that came from elsewhere is not treated as a capture to be saved, so closing the
        // window asks nothing about it.
        unsaved_ = false;
        UpdateStatus();
    }
}

QString MainWindow::ShownText() const {
    return text_->toPlainText();
}

// Progress goes to the title and the label but not to statusNote_, so the next UpdateStatus
// replaces it. An empty status only resets the title.
void MainWindow::ShowProgress(const QString& status) {
    SetCaption(status);
    if (!status.isEmpty())
        status_->setText(status.left(1).toUpper() + status.mid(1));
}

void MainWindow::TellUser(const QString& message) {
    // Shown without a nested event loop, so the capture's own events go on meanwhile.
    if (message_)
        message_->close();
    auto* box = new QMessageBox(QMessageBox::Warning, kCaption, message, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    message_ = box;
    box->open();
    // During a capture the note is left alone, since Finished writes its own in any case.
    if (!capturing_) {
        statusNote_ = message;
        UpdateStatus();
    }
}

void MainWindow::SetNote(const QString& note) {
    if (capturing_)
        return; // the capture's own line has the place
    statusNote_ = note;
    UpdateStatus();
}

void MainWindow::Finished(capture::Outcome outcome, const QString& address) {
    capturing_ = false;
    SetCaption(QString());
    if (Captured(outcome)) {
        // Reached when the capture emptied the box and sent no text afterwards; without this the
        // earlier page would stand under the new address.
        if (std::exchange(emptyPending_, false))
            text_->clear(); // the capture's own text is empty
        address_ = address;
        outcome_ = outcome;
        statusNote_ = OutcomeLine(outcome, address, text_->toPlainText().size());
        unsaved_ = !text_->document()->isEmpty();
        savedTo_.clear();
    } else {
        // The earlier text keeps its save state, so the line can read "Cancelled. The text of the
        // capture before is kept. — not saved".
        emptyPending_ = false;
        const QString kept = text_->document()->isEmpty()
                                 ? QString()
                                 : QStringLiteral(" The text of the capture before is kept.");
        statusNote_ =
            (outcome == capture::Outcome::Cancelled ? QStringLiteral("Cancelled.")
                                                    : QStringLiteral("Nothing captured.")) +
            kept;
    }
    UpdateStatus();
    if (showAtEnd_ && !isVisible())
        Present();
}

void MainWindow::Present() {
    show();
    // show() leaves a minimized window minimized, so it is restored before it is raised.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

// Takes over a text together with its outcome and address, marks it unsaved and offers the save
// dialog from the home folder. The dialog is queued, so the caller gets control back before it
// opens.
void MainWindow::TakeUnsaved(const QString& text, capture::Outcome outcome, const QString& address,
                             const QString& why) {
    text_->setPlainText(text);
    address_ = address;
    outcome_ = outcome;
    unsaved_ = true;
    savedTo_.clear();
    statusNote_ = OutcomeLine(outcome, address, text.size()) + QStringLiteral(" — ") + why;
    // Set directly so that the line ends with the reason; UpdateStatus would add "not saved" after
    // it.
    status_->setText(statusNote_);
    Present();
    saveFolder_ = QDir::homePath();
    QTimer::singleShot(0, this, [this] { SaveSource(); });
}

} // namespace sclinux
