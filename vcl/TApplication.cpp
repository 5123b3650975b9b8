/*
 * Creates the single application object, runs the message loop and turns exceptions into message
 * boxes. Run shows the main form, then pumps messages until the quit message that TForm posts when
 * the main form's window is destroyed. The free HandleException, which Guarded calls, passes
 * errors on to the object through the global pointer.
 */
#include "TApplication.h"

#include "Exception.h"
#include "Guarded.h"
#include "TForm.h"
#include "winapi/winapi.h"

#include <new>

namespace vcl {

namespace {
TApplication& TheApplication() {
    static TApplication app(nullptr);
    return app;
}
} // namespace

TApplication* Application = &TheApplication();

void HandleException(std::exception_ptr error) noexcept {
    Application->HandleException(error);
}

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

void TApplication::Initialize() {}

void TApplication::Run() {
    if (!FMainForm)
        return;
    Guarded([this] { FMainForm->Show(); });
    MSG msg;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error, and both end the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void TApplication::ProcessMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // PeekMessageW has taken WM_QUIT off the queue, so it is posted again; otherwise the
            // loop in Run would never see it.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void TApplication::HandleException(std::exception_ptr error) noexcept {
    std::u16string message;
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        message = e.Message();
    } catch (const std::bad_alloc&) {
        message = u"Out of memory";
    } catch (const std::exception& e) {
        message = FromUtf8(e.what());
    } catch (...) {
        message = u"Unknown error";
    }
    ShowException(message);
}

void TApplication::ShowException(const std::u16string& text) noexcept {
    try {
        std::u16string message = text;
        // "Out of memory" gains a full stop, while text ending in '.' or '!' stays as it is.
        if (!message.empty() && message.back() > u'.')
            message += u'.';
        HWND owner = FMainForm && FMainForm->HandleAllocated() ? FMainForm->Handle() : nullptr;
        MessageBoxW(owner, winapi::as_wcstr(message), winapi::as_wcstr(Title),
                    MB_OK | MB_ICONERROR | MB_TASKMODAL);
    } catch (...) {
        // Not even the message could be built: nothing more can be shown.
    }
}

} // namespace vcl
