// The capture application: the main form with its button, text box and clipboard change
// detector; the browser window finder; and the two handlers that make up a capture.
#pragma once

#include "capture/Capture.h"
#include "clipboard/ZtClipDetector.h"
#include "shortcut/kdSendShortCut.h"
#include "vcl/TButton.h"
#include "vcl/TForm.h"
#include "vcl/TMemo.h"
#include "winapi/winapi.h"

#include <cstdint>
#include <memory>
#include <string>

class TCapturePort;

// The built-in constants of the Windows edition; nothing changes them at run time. The
// capture's timing (the least pause after Ctrl+U, the pause after Ctrl+F4, how long it waits
// for the browser) is the core's, in capture/Rules.h; the pause after every shortcut is the
// shortcut unit's (kPauseAfterKeys); the text is read as CF_UNICODETEXT.
namespace app {
inline constexpr char16_t kBrowserImage[] = u"MSEdge.exe";
inline constexpr char16_t kViewSource[] = u"Ctrl + U";
inline constexpr char16_t kSelectAll[] = u"Ctrl + A";
inline constexpr char16_t kCopy[] = u"Ctrl + C";
inline constexpr char16_t kCloseTab[] = u"Ctrl + F4";
// Asked for only by a browser that takes Ctrl+U in a page's text field as an edit; the port
// answers that Edge gets Ctrl+U where the focus is, so the core plays neither to Edge.
inline constexpr char16_t kAddressBar[] = u"Ctrl + L";
inline constexpr char16_t kNextPane[] = u"F6";
inline constexpr int32_t kRepeatCount = 1;
} // namespace app

class TForm1 : public vcl::TForm {
public:
    explicit TForm1(vcl::TComponent* AOwner);
    ~TForm1() override;

    // Published fields, set by the form description reader.
    vcl::TButton* Button1 = nullptr;
    vcl::TMemo* Memo1 = nullptr;
    TZtClipDetector* ZtClipDetector1 = nullptr;

    // Published handlers: each hands its event to the capture core.
    void Button1Click(vcl::TObject* Sender);
    void ZtClipDetector1ClipChange(vcl::TObject* Sender);
    bool Capturing() const { return FCapture && FCapture->Running(); }

    static const vcl::TClassInfo& StaticClassInfo();
    const vcl::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    std::optional<vcl::TNotifyEvent> MethodAddress(std::u16string_view name) override;
    bool BindField(std::u16string_view name, vcl::TComponent* component) override;

private:
    std::unique_ptr<TCapturePort> FPort;
    std::unique_ptr<capture::Capture> FCapture;
};

extern TForm1* Form1;
extern HWND TargetWnd;

// The finder: EnumWindows calls it for every top-level window with the address of the
// caller's exchange variable (a std::u16string holding the image name). At the first window
// that matches it writes the window's handle as decimal text there and stops the enumeration.
BOOL CALLBACK EnumWindowsProc(HWND hwnd, LPARAM lParam);

// Runs the finder for an image name and reads the exchange variable back as a handle:
// its whole text as an unsigned 32-bit decimal number, else 0.
HWND FindTopLevelWindowOf(const std::u16string& imageName);
// The exchange variable's text as a handle (0 unless it is wholly a decimal number that fits
// in 32 bits).
HWND ReadHandleText(const std::u16string& text);
