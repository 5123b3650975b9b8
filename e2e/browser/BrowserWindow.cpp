#include "BrowserWindow.h"

#include "protocol.h"

#include <cstdio>
#include <utility>

namespace standin {
namespace {

constexpr int kStripHeight = 28;
constexpr int kTabWidth = 240;
constexpr int kTabGap = 2;
constexpr int kWindowWidth = 1000;
constexpr int kWindowHeight = 700;

WORD HeldModifiers() {
    WORD modifiers = 0;
    if (GetKeyState(VK_CONTROL) < 0)
        modifiers |= kModCtrl;
    if (GetKeyState(VK_SHIFT) < 0)
        modifiers |= kModShift;
    if (GetKeyState(VK_MENU) < 0)
        modifiers |= kModAlt;
    return modifiers;
}

bool IsModifierKey(BYTE vk) {
    switch (vk) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
        return true;
    default:
        return false;
    }
}

std::string ModifierNames(WORD modifiers) {
    std::string names;
    for (auto [bit, name] : {std::pair{kModCtrl, "ctrl"}, {kModShift, "shift"}, {kModAlt, "alt"}})
        if (modifiers & bit)
            names += names.empty() ? name : std::string("+") + name;
    return names.empty() ? "-" : names;
}

std::string KeyName(BYTE vk) {
    char name[8];
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        std::snprintf(name, sizeof(name), "%c", vk);
    else if (vk >= VK_F1 && vk <= VK_F24)
        std::snprintf(name, sizeof(name), "F%d", vk - VK_F1 + 1);
    else
        std::snprintf(name, sizeof(name), "0x%02X", vk);
    return name;
}

std::string Line(const char* format, auto... values) {
    char line[160];
    std::snprintf(line, sizeof(line), format, values...);
    return line;
}

} // namespace

BrowserWindow::BrowserWindow(Page page, BrowserOptions options, EventLog& log)
    : page_(std::move(page)), options_(std::move(options)), log_(log) {}

bool BrowserWindow::Create(HINSTANCE instance, int showCommand) {
    instance_ = instance;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kMainWindowClass;
    if (!RegisterClassExW(&wc) || !TextView::Register(instance) || !clipboard_.Create(instance))
        return false;
    viewFont_.reset(CreateFontW(-14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                FIXED_PITCH | FF_MODERN, L"Courier New"));
    const std::wstring caption = page_.title + L" - Stand-in browser";
    CreateWindowExW(0, kMainWindowClass, caption.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                    CW_USEDEFAULT, CW_USEDEFAULT, kWindowWidth, kWindowHeight, nullptr, nullptr,
                    instance, this);
    if (!hwnd_)
        return false;
    pageText_ = RenderPageText(page_);
    AddTab(TabKind::Page, page_.title, pageText_);
    if (tabs_.empty())
        return false;
    ShowWindow(hwnd_, showCommand);
    UpdateWindow(hwnd_);
    SetFocus(tabs_[active_].view->Window());
    return true;
}

bool BrowserWindow::PreTranslate(const MSG& msg) {
    const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    const bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
    if (!down && !up)
        return false;
    const auto vk = static_cast<BYTE>(msg.wParam);
    const WORD modifiers = HeldModifiers();
    RecordKey(down, vk, modifiers);
    if (options_.inert)
        return true; // not even the view may act on a key
    return down && modifiers == kModCtrl && React(vk);
}

LRESULT CALLBACK BrowserWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<BrowserWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<BrowserWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->HandleMessage(message, wParam, lParam);
}

LRESULT BrowserWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (HandleQuery(message, wParam, result))
        return result;
    switch (message) {
    case WM_SIZE:
        OnSize();
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(lParam);
        return 0;
    case WM_SETFOCUS:
        OnSetFocus();
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_NCDESTROY:
        return DefWindowProcW(std::exchange(hwnd_, nullptr), message, wParam, lParam);
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

bool BrowserWindow::HandleQuery(UINT message, WPARAM wParam, LRESULT& result) {
    switch (message) {
    case kMsgTabCount:
        result = static_cast<LRESULT>(tabs_.size());
        return true;
    case kMsgShortcutCount:
        result = static_cast<LRESULT>(shortcuts_.size());
        return true;
    case kMsgShortcutAt:
        result = wParam < shortcuts_.size() ? static_cast<LRESULT>(shortcuts_[wParam]) : 0;
        return true;
    case kMsgReset:
        shortcuts_.clear();
        keyEvents_ = 0;
        copies_ = 0;
        log_.Write("record reset");
        result = 1;
        return true;
    case kMsgActiveTab:
        result = static_cast<LRESULT>(active_);
        return true;
    case kMsgKeyEventCount:
        result = static_cast<LRESULT>(keyEvents_);
        return true;
    case kMsgCopyCount:
        result = static_cast<LRESULT>(copies_);
        return true;
    default:
        return false;
    }
}

void BrowserWindow::OnSize() {
    const RECT area = ViewRect();
    for (const Tab& tab : tabs_)
        MoveWindow(tab.view->Window(), area.left, area.top, area.right - area.left,
                   area.bottom - area.top, TRUE);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void BrowserWindow::OnPaint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd_, &paint);
    const HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < tabs_.size(); ++i) {
        RECT box = TabRect(i);
        FillRect(dc, &box, GetSysColorBrush(i == active_ ? COLOR_WINDOW : COLOR_3DSHADOW));
        FrameRect(dc, &box, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRect(&box, -8, 0);
        DrawTextW(dc, tabs_[i].label.c_str(), static_cast<int>(tabs_[i].label.size()), &box,
                  DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    SelectObject(dc, oldFont);
    EndPaint(hwnd_, &paint);
}

void BrowserWindow::OnLButtonDown(LPARAM lParam) {
    const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    for (size_t i = 0; i < tabs_.size(); ++i) {
        const RECT box = TabRect(i);
        if (PtInRect(&box, point))
            Activate(i);
    }
}

void BrowserWindow::OnSetFocus() {
    // Activation gives the focus to the frame; the keys belong in the active tab's view.
    if (active_ < tabs_.size())
        SetFocus(tabs_[active_].view->Window());
}

void BrowserWindow::OnDestroy() {
    tabs_.clear();
    log_.Write("exit");
    PostQuitMessage(0);
}

void BrowserWindow::RecordKey(bool down, BYTE vk, WORD modifiers) {
    ++keyEvents_;
    log_.Write(
        Line("key %s 0x%02X %s", down ? "down" : "up", vk, ModifierNames(modifiers).c_str()));
    if (!down || IsModifierKey(vk))
        return;
    shortcuts_.push_back(ShortcutCode(vk, modifiers));
    const std::string prefix = modifiers ? ModifierNames(modifiers) + "+" : std::string();
    log_.Write("shortcut " + prefix + KeyName(vk));
}

bool BrowserWindow::React(BYTE vk) {
    switch (vk) {
    case 'U':
        OpenSourceTab();
        return true;
    case 'A':
        SelectAll();
        return true;
    case 'C':
        CopySelection();
        return true;
    case VK_F4:
        CloseActiveTab();
        return true;
    default:
        return false;
    }
}

void BrowserWindow::OpenSourceTab() {
    AddTab(TabKind::Source, L"view-source:" + FileNameOf(options_.pagePath), page_.source);
}

void BrowserWindow::SelectAll() {
    TextView& view = *tabs_[active_].view;
    view.SelectAll();
    log_.Write(Line("select all %d chars", static_cast<int>(view.Length())));
}

void BrowserWindow::CopySelection() {
    const std::wstring_view selection = tabs_[active_].view->Selection();
    if (selection.empty()) {
        log_.Write("copy nothing selected");
        return;
    }
    const int changes = options_.doubleCopy ? 2 : 1;
    for (int i = 0; i < changes; ++i) {
        if (!clipboard_.Put(selection)) {
            log_.Write("copy failed");
            continue;
        }
        ++copies_;
        log_.Write(Line("copy %u chars", static_cast<unsigned>(selection.size())));
    }
}

void BrowserWindow::CloseActiveTab() {
    if (tabs_[active_].kind == TabKind::Page) {
        log_.Write(Line("tab close refused %u page", static_cast<unsigned>(active_ + 1)));
        return;
    }
    const size_t closing = active_;
    tabs_.erase(tabs_.begin() + static_cast<std::ptrdiff_t>(closing));
    log_.Write(Line("tab close %u", static_cast<unsigned>(closing + 1)));
    Activate(closing - 1); // the page tab is first, so a closed tab always has one before it
    LogTabCount();
}

void BrowserWindow::AddTab(TabKind kind, std::wstring label, std::wstring_view text) {
    auto view = std::make_unique<TextView>(text);
    if (!view->Create(hwnd_, instance_, ViewRect(), viewFont_.get())) {
        log_.Write("tab open failed");
        return;
    }
    tabs_.push_back(Tab{kind, std::move(label), std::move(view)});
    log_.Write(Line("tab open %u %s", static_cast<unsigned>(tabs_.size()),
                    kind == TabKind::Page ? "page" : "source"));
    Activate(tabs_.size() - 1);
    LogTabCount();
}

void BrowserWindow::Activate(size_t index) {
    active_ = index;
    for (size_t i = 0; i < tabs_.size(); ++i)
        ShowWindow(tabs_[i].view->Window(), i == index ? SW_SHOW : SW_HIDE);
    SetFocus(tabs_[index].view->Window());
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void BrowserWindow::LogTabCount() {
    log_.Write(Line("tabs %u", static_cast<unsigned>(tabs_.size())));
}

RECT BrowserWindow::TabRect(size_t index) const {
    const int left = kTabGap + static_cast<int>(index) * (kTabWidth + kTabGap);
    return RECT{left, 2, left + kTabWidth, kStripHeight};
}

RECT BrowserWindow::ViewRect() const {
    RECT client{};
    GetClientRect(hwnd_, &client);
    client.top = kStripHeight;
    return client;
}

} // namespace standin
