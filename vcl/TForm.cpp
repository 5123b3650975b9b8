/*
 * Implements the top-level window: registering its class, creating it, routing its messages and
 * placing it at the first showing. FormWndProc finds the form through the window's user data, set
 * at WM_NCCREATE and cleared at WM_NCDESTROY, and runs WndProc under Guarded. Commands from child
 * controls go on to their Notify, and size changes to ClientResized. The property table at the end
 * lets the form reader set the same fields that CreateParams and CreateWnd use.
 */
#include "TForm.h"

#include "Exception.h"
#include "FormReader.h"
#include "Guarded.h"
#include "TApplication.h"
#include "TypeInfo.h"

#include <algorithm>

namespace vcl {

namespace {
// A colour with bits in its top byte is a system colour whose index is in the low byte: 0xFF00000F
// means index 15.
constexpr uint32_t kSystemColorFlag = 0xFF000000u;
}

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {}

TForm::~TForm() {
    // The components go first, while the window that holds theirs still exists.
    DestroyComponents();
    DestroyHandle();
    // Cleared only after the window is gone, because OnDestroy compares this pointer to decide
    // whether to post the quit message.
    if (Application->FMainForm == this)
        Application->FMainForm = nullptr;
}

void TForm::SetClientWidth(int v) {
    FClientWidth = v;
    if (FHandle) {
        // AdjustWindowRectEx grows the rectangle outwards, so left and top turn negative. With
        // borders of 8, a client width of 300 gives left -8 and right 308, an outer width of 316.
        RECT r{0, 0, FClientWidth, FClientHeight};
        AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(FHandle, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongW(FHandle, GWL_EXSTYLE)));
        SetWindowPos(FHandle, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void TForm::SetClientHeight(int v) {
    FClientHeight = v;
    // SetClientWidth resizes the window from both stored fields, so passing the current width
    // applies the new height.
    if (FHandle)
        SetClientWidth(FClientWidth);
}

void TForm::SetFormStyle(TFormStyle v) {
    FFormStyle = v;
    if (FHandle)
        SetWindowPos(FHandle, v == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TForm::CreateParams(TCreateParams& p) {
    p.className = std::u16string(ClassInfo().name);
    p.style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    p.exStyle = WS_EX_CONTROLPARENT;
    // CreateForm records the main form only after its constructor returns, so a window made inside
    // that constructor still finds no main form and is treated as the main one.
    if (Application->MainFormOnTaskBar &&
        (Application->MainForm() == this || !Application->MainForm()))
        p.exStyle |= WS_EX_APPWINDOW; // the taskbar button shows this window's caption
    if (FFormStyle == fsStayOnTop)
        p.exStyle |= WS_EX_TOPMOST;
    RECT r{0, 0, FClientWidth, FClientHeight};
    AdjustWindowRectEx(&r, p.style, FALSE, p.exStyle);
    p.x = Left();
    p.y = Top();
    p.width = r.right - r.left;
    p.height = r.bottom - r.top;
    p.parent = nullptr;
}

void TForm::CreateWnd() {
    TCreateParams p;
    CreateParams(p);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // Registration happens once per class name. The background brush therefore comes from the
    // colour of the first form of that class to get a window, and later ones share it.
    if (!GetClassInfoExW(instance, winapi::as_wcstr(p.className), &wc)) {
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = FormWndProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // GetSysColorBrush returns brushes the system owns, so they are not deleted here.
        wc.hbrBackground = (static_cast<uint32_t>(FColor) & kSystemColorFlag)
                               ? GetSysColorBrush(FColor & 0xFF)
                               : GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = winapi::as_wcstr(p.className);
        if (!RegisterClassExW(&wc))
            throw EOutOfResources(u"Cannot register the window class " + p.className);
    }
    // The window class has to be registered by now, since a window can only be created from a
    // known class.
    TWinControl::CreateWnd();
    RECT r;
    // The frame is included here: FWidth and FHeight hold the outer size, FClientWidth and
    // FClientHeight the inner one.
    GetWindowRect(FHandle, &r);
    FWidth = r.right - r.left;
    FHeight = r.bottom - r.top;
}

LRESULT CALLBACK TForm::FormWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        // The creation parameter is the control that made the window, a form here.
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // The void pointer has to go back to the type it was passed as, TWinControl, before the
        // step down to TForm; a direct cast could give a wrong address if the two differ.
        auto* form = static_cast<TForm*>(static_cast<TWinControl*>(cs->lpCreateParams));
        SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    // Some messages, such as WM_GETMINMAXINFO, arrive before WM_NCCREATE, when no form is attached
    // yet.
    if (!form)
        return DefWindowProcW(wnd, msg, wParam, lParam);
    if (!form->FHandle)
        form->FHandle = wnd; // messages during creation
    LRESULT result = 0;
    // When an exception left the handler it has already been shown, and the message is answered
    // with 0.
    if (!Guarded([&] { result = form->WndProc(msg, wParam, lParam); }))
        return 0;
    return result;
}

LRESULT TForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND:
        OnCommand(wParam, lParam);
        return 0;
    case WM_SIZE:
        OnSize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_NCDESTROY: {
        // Copied first, so the final default processing does not depend on FHandle after
        // HandleDestroyed. With the user data cleared as well, later messages bypass the form.
        HWND wnd = FHandle;
        SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
        HandleDestroyed();
        return DefWindowProcW(wnd, msg, wParam, lParam);
    }
    }
    return DefWindowProcW(FHandle, msg, wParam, lParam);
}

void TForm::OnCommand(WPARAM wParam, LPARAM lParam) {
    auto* child = reinterpret_cast<HWND>(lParam);
    // Menu and accelerator commands carry no control handle and are ignored; for a control, the
    // high word of wParam is its notification code.
    if (!child)
        return;
    if (TWinControl* control = FindControlOf(child); control && control != this)
        control->Notify(HIWORD(wParam));
}

void TForm::OnSize(int width, int height) {
    int oldWidth = FClientWidth, oldHeight = FClientHeight;
    // The fields take the new size before ClientResized runs, so code called from there sees
    // current values. A WM_SIZE with an unchanged size goes no further.
    FClientWidth = width;
    FClientHeight = height;
    if (width != oldWidth || height != oldHeight)
        ClientResized(oldWidth, oldHeight, width, height);
}

void TForm::OnDestroy() {
    // Only the main form ends the message loop; destroying another form's window leaves the
    // program running.
    if (Application->MainForm() == this)
        PostQuitMessage(0);
}

void TForm::PlaceAtFirstShow() {
    if (FPosition == poDesigned)
        return;
    // The main form has no other form to centre on: it is centred on the screen, but never
    // left of or above the work area's edge.
    RECT window, work;
    GetWindowRect(FHandle, &window);
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    int width = window.right - window.left, height = window.bottom - window.top;
    // A 400 wide window on a 1920 wide screen gets left 760. One 2000 wide would get -40, and is
    // moved to the work area's left edge instead.
    int left = std::max<int>((GetSystemMetrics(SM_CXSCREEN) - width) / 2, work.left);
    int top = std::max<int>((GetSystemMetrics(SM_CYSCREEN) - height) / 2, work.top);
    SetWindowPos(FHandle, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // WndProc has no case for WM_MOVE, so the new position is stored by hand.
    FLeft = left;
    FTop = top;
}

void TForm::Show() {
    // Fetched first because PlaceAtFirstShow works on FHandle and needs an existing window.
    HWND wnd = Handle();
    // Later showings skip the placement, so a window the user has moved stays where it is.
    if (!FShown) {
        FShown = true;
        PlaceAtFirstShow();
    }
    ShowWindow(wnd, SW_SHOWNORMAL);
    UpdateWindow(wnd);
}

void TForm::Close() {
    // Default processing of WM_CLOSE destroys the window, which leads to OnDestroy; the form
    // object itself is not deleted here.
    if (FHandle)
        SendMessageW(FHandle, WM_CLOSE, 0, 0);
}

namespace {
TForm& AsForm(TComponent& c) {
    return static_cast<TForm&>(c);
}
} // namespace

const TClassInfo& TForm::StaticClassInfo() {
    static const TPropInfo props[] = {
        {u"Caption",
         [](TComponent& c, const TValue& v, TReader& r) { AsForm(c).SetCaption(r.String(v)); }},
        {u"ClientWidth", [](TComponent& c, const TValue& v,
                            TReader& r) { AsForm(c).SetClientWidth(r.Integer(v)); }},
        {u"ClientHeight", [](TComponent& c, const TValue& v,
                             TReader& r) { AsForm(c).SetClientHeight(r.Integer(v)); }},
        {u"Color",
         [](TComponent& c, const TValue& v, TReader& r) {
             int32_t color = r.Color(v);
             // CreateWnd can only use system brushes, so a plain colour such as 0x000000FF is
             // refused with the value's line and column.
             if (!(static_cast<uint32_t>(color) & kSystemColorFlag))
                 r.Error(v.line, v.column, u"a form's colour must be a system colour");
             AsForm(c).SetColor(color);
         }},
        {u"Position",
         [](TComponent& c, const TValue& v, TReader& r) {
             AsForm(c).SetPosition(
                 static_cast<TPosition>(r.Enum(v, {{u"poDesigned", poDesigned},
                                                   {u"poScreenCenter", poScreenCenter},
                                                   {u"poMainFormCenter", poMainFormCenter}})));
         }},
        {u"FormStyle",
         [](TComponent& c, const TValue& v, TReader& r) {
             AsForm(c).SetFormStyle(static_cast<TFormStyle>(
                 r.Enum(v, {{u"fsNormal", fsNormal}, {u"fsStayOnTop", fsStayOnTop}})));
         }},
        {u"PixelsPerInch", [](TComponent& c, const TValue& v,
                              TReader& r) { AsForm(c).SetPixelsPerInch(r.Integer(v)); }},
        {u"TextHeight",
         [](TComponent& c, const TValue& v, TReader& r) { AsForm(c).SetTextHeight(r.Integer(v)); }},
    };
    // No creation function, unlike TButton: the reader fills a form that already exists as the
    // root.
    static const TClassInfo info{u"TForm", &TWinControl::StaticClassInfo(), props, nullptr};
    return info;
}

} // namespace vcl
