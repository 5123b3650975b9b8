// The driver's own use of the clipboard: copies made "by another program", the state read
// back, and a clipboard viewer of another program that joins the chain before SourceCapture.
#pragma once

#include "../common/Handles.h"
#include "../common/ViewerWindow.h"

#include <string>

namespace e2e {

// A hidden top-level window of the driver, the owner of the driver's copies.
HWND DriverWindow();

// Puts `text` on the clipboard as CF_UNICODETEXT, opened with DriverWindow(); false when the
// clipboard could not be opened within a few seconds or did not take the text.
bool CopyText(const std::wstring& text);
// Empties the clipboard; false when it could not be opened.
bool EmptyTheClipboard();
// How many formats the clipboard offers.
int ClipboardFormatCount();
// The clipboard's CF_UNICODETEXT, or empty when it has none.
std::wstring ClipboardText();
// The clipboard's "HTML Format" bytes (header and markup, UTF-8), or empty when it has none.
std::string ClipboardHtml();

// An "HTML Format" flavour taken apart. `problem` is empty when its header is sound: Version
// first, the four offsets in order and inside it, EndHTML its length, StartHTML at "<html",
// the fragment between the StartFragment and EndFragment comments.
struct HtmlFlavour {
    std::string problem;
    std::string version;
    std::string sourceUrl;
    std::string fragment;
};
HtmlFlavour ParseHtmlFlavour(const std::string& bytes);

// Joins the clipboard viewer chain in the constructor and leaves it in the destructor,
// passing every notification on to the next viewer as a viewer must.
class ClipboardViewer {
public:
    // Throws std::runtime_error when the window cannot be made.
    ClipboardViewer();
    ClipboardViewer(const ClipboardViewer&) = delete;
    ClipboardViewer& operator=(const ClipboardViewer&) = delete;
    ~ClipboardViewer();

    // WM_DRAWCLIPBOARD messages received since joining, the one of the join itself included.
    int Notifications() const { return notifications_; }
    HWND Window() const { return window_.get(); }
    HWND NextViewer() const { return next_; }

private:
    friend LRESULT CALLBACK ViewerWindowProc<ClipboardViewer>(HWND, UINT, WPARAM, LPARAM);
    void OnDrawClipboard(WPARAM wParam, LPARAM lParam);
    LRESULT OnChangeCbChain(WPARAM wParam, LPARAM lParam);

    UniqueWindow window_;
    HWND next_ = nullptr;
    int notifications_ = 0;
};

} // namespace e2e
