/*
 * Shows a text in a child window by painting just the lines that the dirty rectangle touches. The
 * constructor indexes where the lines start; painting, paging and the scroll bar work from that
 * index and from topLine_, the first line shown. Messages reach the view through the pointer that
 * WindowProc keeps in the window's user data, and scroll bar, keys, wheel and resizing end in
 * ScrollTo, which keeps topLine_ in range. The window class has to be registered before Create,
 * which makes a window of it.
 */
#include "TextView.h"

#include <algorithm>
#include <string>

namespace standin {
namespace {

constexpr wchar_t kViewClass[] = L"SourceCaptureStandInTextView";
constexpr DWORD kViewStyle = WS_CHILD | WS_VSCROLL;
constexpr int kMargin = 4;
constexpr size_t kTabStop = 8;
constexpr int kWheelLines = 3;

// BeginPaint also validates the dirty region, without which Windows would keep sending WM_PAINT.
// The destructor gives it the EndPaint it must be paired with.
class PaintScope {
public:
    explicit PaintScope(HWND window) : window_(window) { dc_ = BeginPaint(window_, &paint_); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    ~PaintScope() { EndPaint(window_, &paint_); }
    HDC Dc() const { return dc_; }
    const RECT& Dirty() const { return paint_.rcPaint; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC dc_ = nullptr;
};

// A DC of the whole screen, to measure a font with before the view has a window. GetDC can fail,
// so Dc() may be null.
class ScreenDc {
public:
    ScreenDc() : dc_(GetDC(nullptr)) {}
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    ~ScreenDc() {
        if (dc_)
            ReleaseDC(nullptr, dc_);
    }
    HDC Dc() const { return dc_; }

private:
    HDC dc_;
};

// Selects an object into a DC for a scope; the DC gets its previous object back.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    ~SelectedObject() { SelectObject(dc_, previous_); }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// The line as it shows, tabs expanded, cut after the last column on screen.
void ExpandTabs(std::wstring_view line, size_t columns, std::wstring& shown) {
    shown.clear();
    for (wchar_t c : line) {
        // A low surrogate still goes in at the limit; otherwise a pair whose first half took the
        // last column would be cut in two.
        if (shown.size() >= columns && !IS_LOW_SURROGATE(c))
            break;
        // A tab runs to the next multiple of kTabStop: after 3 characters it adds 8 - 3 = 5
        // spaces, after 8 a full 8.
        if (c == L'\t')
            shown.append(kTabStop - shown.size() % kTabStop, L' ');
        else
            shown += c;
    }
}

} // namespace

bool TextView::Register(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
    wc.lpszClassName = kViewClass;
    return RegisterClassExW(&wc) != 0;
}

TextView::TextView(std::wstring_view text) : text_(text) {
    lineStarts_.push_back(0);
    for (size_t i = 0; i < text_.size(); ++i) {
        const wchar_t c = text_[i];
        // CR LF is one break: i steps onto the LF while c still holds the CR, so the test below
        // records the start after both. "a\r\nb" gives the starts 0 and 3. A break at the very end
        // opens an empty last line.
        if (c == L'\r' && i + 1 < text_.size() && text_[i + 1] == L'\n')
            ++i;
        if (c == L'\r' || c == L'\n')
            lineStarts_.push_back(i + 1);
    }
}

TextView::~TextView() {
    // Destroying the window sends messages that come back into this object, so it is done while
    // the members are still alive.
    window_.reset();
}

bool TextView::Create(HWND parent, HINSTANCE instance, const RECT& area, HFONT font) {
    font_ = font;
    // Measured before the window is made, because a WM_SIZE during creation already works out the
    // page from lineHeight_.
    MeasureFont();
    // The result can be ignored: WindowProc stores the handle in window_ when WM_NCCREATE brings
    // it this pointer.
    CreateWindowExW(0, kViewClass, L"", kViewStyle, area.left, area.top, area.right - area.left,
                    area.bottom - area.top, parent, nullptr, instance, this);
    if (!window_)
        return false;
    UpdateScrollBar();
    return true;
}

void TextView::SelectAll() {
    selected_ = true;
    InvalidateRect(window_.get(), nullptr, FALSE);
}

LRESULT CALLBACK TextView::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // From here on window_ owns the handle and the user data leads to the view. A message that
    // comes earlier, or after WM_NCDESTROY, finds no pointer and gets the default handling.
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<TextView*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_.reset(hwnd);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TextView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The window is gone, whoever destroyed it; the view must not destroy it again.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->window_.release();
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return self->HandleMessage(message, wParam, lParam);
}

LRESULT TextView::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        return 1; // WM_PAINT fills the background along with the text
    case WM_SIZE:
        OnSize();
        return 0;
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam));
        return 0;
    case WM_MOUSEWHEEL:
        // The wheel's distance is signed: read as an unsigned word, -120 would be 65416.
        OnMouseWheel(static_cast<short>(HIWORD(wParam)));
        return 0;
    case WM_KEYDOWN:
        OnKeyDown(wParam);
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown();
        return 0;
    }
    return DefWindowProcW(window_.get(), message, wParam, lParam);
}

void TextView::OnPaint() {
    const PaintScope paint(window_.get());
    const HDC dc = paint.Dc();
    const RECT& dirty = paint.Dirty();
    FillRect(dc, &dirty, GetSysColorBrush(selected_ ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // Declared after paint, so the old font is back in the DC before EndPaint runs.
    const SelectedObject font(dc, font_);
    // Otherwise the text would paint its own background colour over the fill.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected_ ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT client{};
    GetClientRect(window_.get(), &client);
    // One column more than fit whole, for a character cut by the right edge: 804 pixels at 8 a
    // character give (804 - 4) / 8 + 1 = 101. A window narrower than the margin counts as 0 pixels
    // wide.
    const size_t columns =
        static_cast<size_t>(std::max(0L, client.right - kMargin) / charWidth_) + 1;
    const size_t first = topLine_ + static_cast<size_t>(dirty.top / lineHeight_);
    const size_t last = std::min(lineStarts_.size(),
                                 topLine_ + static_cast<size_t>(dirty.bottom / lineHeight_) + 1);
    std::wstring shown;
    for (size_t line = first; line < last; ++line) {
        ExpandTabs(LineAt(line), columns, shown);
        const int y = static_cast<int>(line - topLine_) * lineHeight_;
        ExtTextOutW(dc, kMargin, y, 0, nullptr, shown.data(), static_cast<UINT>(shown.size()),
                    nullptr);
    }
}

void TextView::OnSize() {
    // Needed even when the top line stays, since ScrollTo then returns early and the page size
    // would keep its old value.
    UpdateScrollBar();
    ScrollTo(static_cast<ptrdiff_t>(topLine_)); // a taller window may leave room below the end
    InvalidateRect(window_.get(), nullptr, FALSE);
}

void TextView::OnVScroll(WORD request) {
    const auto top = static_cast<ptrdiff_t>(topLine_);
    switch (request) {
    case SB_LINEUP:
        return ScrollTo(top - 1);
    case SB_LINEDOWN:
        return ScrollTo(top + 1);
    case SB_PAGEUP:
        return ScrollTo(top - PageLines());
    case SB_PAGEDOWN:
        return ScrollTo(top + PageLines());
    case SB_TOP:
        return ScrollTo(0);
    case SB_BOTTOM:
        return ScrollTo(static_cast<ptrdiff_t>(lineStarts_.size()));
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        // The 32-bit track position: the message's 16 bits are too few for a long page.
        SCROLLINFO info{sizeof(info), SIF_TRACKPOS, 0, 0, 0, 0, 0};
        GetScrollInfo(window_.get(), SB_VERT, &info);
        return ScrollTo(info.nTrackPos);
    }
    }
}

void TextView::OnMouseWheel(short delta) {
    // A notch away from the user is +120 and goes up 3 lines. Multiplying first keeps smaller
    // steps: 40 * 3 / 120 is 1, while 40 / 120 would already be 0.
    ScrollTo(static_cast<ptrdiff_t>(topLine_) - delta * kWheelLines / WHEEL_DELTA);
}

void TextView::OnKeyDown(WPARAM vk) {
    switch (vk) {
    case VK_UP:
        return OnVScroll(SB_LINEUP);
    case VK_DOWN:
        return OnVScroll(SB_LINEDOWN);
    case VK_PRIOR:
        return OnVScroll(SB_PAGEUP);
    case VK_NEXT:
        return OnVScroll(SB_PAGEDOWN);
    case VK_HOME:
        return OnVScroll(SB_TOP);
    case VK_END:
        return OnVScroll(SB_BOTTOM);
    }
}

void TextView::OnLButtonDown() {
    // A click does not move the focus by itself, and without the focus the view gets no key
    // messages.
    SetFocus(window_.get());
    if (selected_) {
        selected_ = false; // a click drops the selection, as in a browser
        InvalidateRect(window_.get(), nullptr, FALSE);
    }
}

void TextView::MeasureFont() {
    const ScreenDc screen;
    if (!screen.Dc())
        return;
    const SelectedObject font(screen.Dc(), font_);
    TEXTMETRICW metrics{};
    // When measuring fails, both sizes keep their earlier values. They must stay above zero, as
    // painting and paging divide by them.
    if (GetTextMetricsW(screen.Dc(), &metrics) && metrics.tmHeight > 0 &&
        metrics.tmAveCharWidth > 0) {
        lineHeight_ = metrics.tmHeight + metrics.tmExternalLeading;
        charWidth_ = metrics.tmAveCharWidth;
    }
}

int TextView::PageLines() const {
    RECT client{};
    GetClientRect(window_.get(), &client);
    // At least 1, so that Page Down still moves in a window lower than one line.
    return std::max(1, static_cast<int>(client.bottom / lineHeight_));
}

void TextView::ScrollTo(ptrdiff_t line) {
    const auto lines = static_cast<ptrdiff_t>(lineStarts_.size());
    // The last top line that still fills the page: 70 for 100 lines and a page of 30, and 0 when
    // the text is shorter than the page.
    const ptrdiff_t last = std::max<ptrdiff_t>(0, lines - PageLines());
    const auto top = static_cast<size_t>(std::clamp<ptrdiff_t>(line, 0, last));
    if (top == topLine_)
        return;
    topLine_ = top;
    UpdateScrollBar();
    InvalidateRect(window_.get(), nullptr, FALSE);
}

void TextView::UpdateScrollBar() const {
    SCROLLINFO info{sizeof(info), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    // nMax is inclusive, and Windows stops the thumb at nMax - nPage + 1: 99 - 30 + 1 = 70 for 100
    // lines and a page of 30, the same limit as in ScrollTo.
    info.nMax = static_cast<int>(lineStarts_.size()) - 1;
    info.nPage = static_cast<UINT>(PageLines());
    info.nPos = static_cast<int>(topLine_);
    SetScrollInfo(window_.get(), SB_VERT, &info, TRUE);
}

// The line's text without its line break.
std::wstring_view TextView::LineAt(size_t index) const {
    const size_t start = lineStarts_[index];
    size_t end = index + 1 < lineStarts_.size() ? lineStarts_[index + 1] : text_.size();
    // The stretch up to the next start includes the break. Stopping at start keeps an empty line
    // from running back into the line before it.
    while (end > start && (text_[end - 1] == L'\n' || text_[end - 1] == L'\r'))
        --end;
    return text_.substr(start, end - start);
}

} // namespace standin
