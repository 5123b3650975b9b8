#include "BrowserWindow.h"

#include "HtmlFormat.h"
#include "protocol.h"

#include "browsermodel/SourceView.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace standin {
namespace {

using Ms = browsermodel::SourceTabWork::Ms;

// A tab's time in its renderer's terms: ms since the tab opened.
Ms Since(ULONGLONG openedAt, ULONGLONG now) {
    return static_cast<Ms>(now - openedAt);
}

constexpr int kStripHeight = 28;
constexpr int kTabWidth = 240;
constexpr int kTabGap = 2;
constexpr int kWindowWidth = 1000;
constexpr int kWindowHeight = 700;
// Delayed events (a source tab opening, a copy landing, a title changing) are looked at this
// often while any is due.
constexpr UINT_PTR kEventTimer = 1;
constexpr UINT kEventTimerMs = 5;
// The page's script that changes its title (--title-every).
constexpr UINT_PTR kTitleTimer = 2;
constexpr size_t kMiB = 1024 * 1024;

constexpr wchar_t kEdgeSuffix[] = L" - Microsoft Edge";
constexpr wchar_t kFirefoxSuffix[] = L" \x2014 Mozilla Firefox";
constexpr wchar_t kNoTabTitle[] = L"New tab";
// The page that a source tab the user opens shows the source of.
constexpr char16_t kOtherPage[] = u"localhost/other.html";

// The units are UTF-16 on Windows, as the model counts them.
static_assert(sizeof(wchar_t) == sizeof(char16_t));
std::u16string U16(std::wstring_view text) {
    return std::u16string(text.begin(), text.end());
}
std::wstring Wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}
constexpr wchar_t kDialogClass[] = L"SourceCaptureStandInDialog";
// Posted to itself when its window came to the front with --refuse-foreground.
constexpr UINT kMsgHandOn = WM_APP + 100;

// Milliseconds since the system started. The value advances in ticks of some 10 to 16 ms, so two
// calls close together can return the same time.
ULONGLONG Now() {
    return GetTickCount64();
}

// GetKeyState tells the state as of the key message being handled, not of this instant, so a
// modifier released since then still counts for its shortcut. A negative value means the key is
// down.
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

// Includes the left and right variants and the Windows keys, though HeldModifiers reports neither
// side nor the Windows keys. RecordKey uses this to keep a modifier's own press out of the
// shortcuts.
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

// Names come in a fixed order whatever order the keys were pressed in, as in "ctrl+shift". No
// modifier gives "-", so that the field in the log line is not empty.
std::string ModifierNames(WORD modifiers) {
    std::string names;
    for (auto [bit, name] : {std::pair{kModCtrl, "ctrl"}, {kModShift, "shift"}, {kModAlt, "alt"}})
        if (modifiers & bit)
            names += names.empty() ? name : std::string("+") + name;
    return names.empty() ? "-" : names;
}

// Virtual-key codes of digits and letters equal their ASCII characters, so they print directly.
// VK_F4 is 0x73 and VK_F1 0x70, giving F4; a key outside these ranges, such as Enter, prints as
// 0x0D.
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

// Cuts the result at 159 characters. The values go through C varargs, so they must match the
// format exactly and a std::string needs c_str(). Text of unknown length, such as a title, is
// joined with + by its callers instead.
std::string Line(const char* format, auto... values) {
    char line[160];
    std::snprintf(line, sizeof(line), format, values...);
    return line;
}

} // namespace

BrowserWindow::BrowserWindow(Page page, BrowserOptions options, EventLog& log)
    : page_(std::move(page)), options_(std::move(options)), log_(log) {
    if (!options_.title.empty())
        page_.title = options_.title;
    address_ =
        options_.address.empty() ? L"localhost/" + FileNameOf(options_.pagePath) : options_.address;
    strip_ = browsermodel::TabStrip(options_.firefox ? browsermodel::Family::Firefox
                                                     : browsermodel::Family::Chromium,
                                    U16(address_), static_cast<Ms>(Now()));
    strip_.closeForgetsOpener = options_.closeForgetsOpener;
    strip_.firefoxTitleDelay = options_.firefoxTitleMs;
    const std::wstring& source = page_.source;
    load_.emplace(
        std::u16string_view(reinterpret_cast<const char16_t*>(source.data()), source.size()),
        options_.loadSteps);
    for (size_t start = 0; start < source.size();) {
        const size_t end = std::min(source.find_first_of(L"\r\n", start), source.size());
        longestLine_ = std::max(longestLine_, end - start);
        start = end + 1;
    }
    if (page_.plain) {
        pageMarkup_ = "<pre>" + Escaped(source) + "</pre>";
    } else {
        const std::wstring_view body = BodyMarkup(page_);
        pageMarkup_ = ToUtf8(body.empty() ? std::wstring_view(source) : body);
    }
    wchar_t exe[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    exePath_.assign(exe, length < MAX_PATH ? length : 0);
}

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
    CreateWindowExW(0, kMainWindowClass, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                    CW_USEDEFAULT, kWindowWidth, kWindowHeight, nullptr, nullptr, instance, this);
    if (!hwnd_)
        return false;
    pageText_ = options_.pageTextAs.empty() ? RenderPageText(page_) : options_.pageTextAs;
    AddTab(0, TabKind::Page, page_.title, pageText_);
    if (tabs_.empty())
        return false;
    if (options_.firefox) {
        // Firefox builds every source tab in a content process it already has.
        contentProcess_ = std::make_unique<Renderer>();
        if (!contentProcess_->Start(exePath_, ++renderersStarted_))
            return false;
        log_.Write(
            Line("content process %lu", static_cast<unsigned long>(contentProcess_->ProcessId())));
    }
    if (options_.titleEveryMs > 0)
        SetTimer(hwnd_, kTitleTimer, options_.titleEveryMs, nullptr);
    if (options_.refuseForeground) {
        WNDCLASSEXW dc{};
        dc.cbSize = sizeof(dc);
        dc.lpfnWndProc = DefWindowProcW;
        dc.hInstance = instance;
        dc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        dc.lpszClassName = kDialogClass;
        RegisterClassExW(&dc);
        // Owned by the main window, so that a finder of unowned windows passes it by.
        dialog_.reset(CreateWindowExW(0, kDialogClass, L"A dialog of the browser",
                                      WS_POPUP | WS_CAPTION | WS_VISIBLE, 300, 300, 300, 120, hwnd_,
                                      nullptr, instance, nullptr));
    }
    ShowWindow(hwnd_, showCommand);
    UpdateWindow(hwnd_);
    SetFocus(tabs_[active_].view->Window());
    return true;
}

// Returns true when the message is used up and must not be dispatched. Keys go to the focused view
// rather than to the frame, so they have to be caught here, before dispatch. Auto-repeat sends
// further key-downs, and each is recorded and acted on again.
bool BrowserWindow::PreTranslate(const MSG& msg) {
    const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    const bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
    if (!down && !up)
        return false;
    const auto vk = static_cast<BYTE>(msg.wParam);
    const WORD modifiers = HeldModifiers();
    RecordKey(down, vk, modifiers);
    // Placed after RecordKey, so an inert window still counts the keys it swallows.
    if (options_.inert)
        return true; // not even the view may act on a key
    // Ctrl must be the only modifier: Ctrl+Shift+C is recorded but runs no command. Keys that
    // React does not know go on to the view.
    return down && modifiers == kModCtrl && React(vk);
}

LRESULT CALLBACK BrowserWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<BrowserWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        // Needed before HandleMessage runs, as that passes hwnd_ to DefWindowProcW for this very
        // message.
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<BrowserWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Windows sends WM_GETMINMAXINFO before WM_NCCREATE, when no object is attached to the window
    // yet.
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
    case WM_TIMER:
        if (wParam == kEventTimer)
            OnTimer();
        if (wParam == kTitleTimer) {
            ++titleChanges_;
            UpdateTitle();
        }
        return 0;
    // Breaks out instead of returning, because DefWindowProcW answers an activation by focusing
    // the frame, and OnSetFocus then passes the focus to the active view.
    case WM_ACTIVATE:
        OnActivate(wParam);
        break;
    case kMsgHandOn:
        if (dialog_) {
            SetForegroundWindow(dialog_.get());
            log_.Write("foreground handed on");
        }
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_NCDESTROY:
        // The last message of the window: hwnd_ is cleared, while DefWindowProcW still gets the
        // old handle for its own cleanup.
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
        mainKeyEvents_ = 0;
        copies_ = 0;
        sourceTabsOpened_ = 0;
        log_.Write("record reset");
        result = 1;
        return true;
    case kMsgActiveTab:
        result = active_ < tabs_.size() ? static_cast<LRESULT>(active_) : -1;
        return true;
    case kMsgKeyEventCount:
        result = static_cast<LRESULT>(keyEvents_);
        return true;
    case kMsgMainKeyEventCount:
        result = static_cast<LRESULT>(mainKeyEvents_);
        return true;
    case kMsgCopyCount:
        result = static_cast<LRESULT>(copies_);
        return true;
    case kMsgPageTabOpen:
        result = pageTabOpen_ ? 1 : 0;
        return true;
    case kMsgSourceReady:
        result = SourceReady(Now()) ? 1 : 0;
        return true;
    case kMsgPendingCount:
        result = static_cast<LRESULT>(pendingOpens_.size() + pendingCopies_.size());
        return true;
    case kMsgSourceTabsOpened:
        result = static_cast<LRESULT>(sourceTabsOpened_);
        return true;
    case kMsgActivateTab:
        result = wParam < tabs_.size() ? 1 : 0;
        if (result)
            Choose(wParam);
        return true;
    case kMsgOpenOtherSource:
        OpenOtherPagesSourceTab();
        result = static_cast<LRESULT>(tabs_.size());
        return true;
    case kMsgRendererCount:
        result = RendererCount();
        return true;
    case kMsgRendererOfTab:
        result = static_cast<LRESULT>(RendererOfTab(wParam));
        return true;
    case kMsgRendererWorking:
        result = AnyRendererWorking() ? 1 : 0;
        return true;
    default:
        return false;
    }
}

void BrowserWindow::OnSize() {
    // Hidden views are resized too, so Activate can show any of them without laying it out.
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
        // DT_NOPREFIX draws an ampersand in a title or address as itself instead of underlining
        // the next character.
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
            Choose(i);
    }
}

void BrowserWindow::OnSetFocus() {
    // Activation gives the focus to the frame; the keys belong in the active tab's view (or,
    // with every tab closed, in the frame).
    if (active_ < tabs_.size())
        SetFocus(tabs_[active_].view->Window());
}

void BrowserWindow::OnActivate(WPARAM wParam) {
    // Posted rather than done at once, so that this activation finishes before the foreground
    // moves to the dialog.
    if (options_.refuseForeground && LOWORD(wParam) != WA_INACTIVE)
        PostMessageW(hwnd_, kMsgHandOn, 0, 0);
}

// The timers stop first, so no tick finds the window half torn down. Clearing tabs_ leaves active_
// as it was, which is why code that can run later compares active_ with tabs_.size() before
// indexing.
void BrowserWindow::OnDestroy() {
    KillTimer(hwnd_, kEventTimer);
    KillTimer(hwnd_, kTitleTimer);
    tabs_.clear();
    contentProcess_.reset();
    log_.Write("exit");
    PostQuitMessage(0);
}

// Keeps three records of differing strictness. Pressing and releasing Ctrl+U adds 4 to keyEvents_,
// 2 to mainKeyEvents_ (U down and up) and one entry to shortcuts_.
void BrowserWindow::RecordKey(bool down, BYTE vk, WORD modifiers) {
    ++keyEvents_;
    log_.Write(
        Line("key %s 0x%02X %s", down ? "down" : "up", vk, ModifierNames(modifiers).c_str()));
    if (IsModifierKey(vk))
        return;
    ++mainKeyEvents_;
    if (!down)
        return;
    shortcuts_.push_back(ShortcutCode(vk, modifiers));
    const std::string prefix = modifiers ? ModifierNames(modifiers) + "+" : std::string();
    log_.Write("shortcut " + prefix + KeyName(vk));
}

// Returns true for a key it knows even when the command then did nothing, so that the view does
// not act on it as well.
bool BrowserWindow::React(BYTE vk) {
    switch (vk) {
    case 'U':
        ViewSource();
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

void BrowserWindow::OnTimer() {
    const ULONGLONG now = Now();
    // The first source tab asked for opens first; a copy lands in the order it was made.
    while (!pendingOpens_.empty() && pendingOpens_.front() <= now) {
        // Removed before the tab opens, since OpenSourceTab calls ArmTimer, which counts what the
        // queue still holds.
        pendingOpens_.erase(pendingOpens_.begin());
        OpenSourceTab();
    }
    // Only the front is tested. A page copy due at 1100 behind a source copy due at 1500 therefore
    // waits until 1500, which keeps the order in which they were made.
    while (!pendingCopies_.empty() && pendingCopies_.front().dueAt <= now) {
        const PendingCopy copy = pendingCopies_.front();
        pendingCopies_.erase(pendingCopies_.begin());
        Land(copy.text, copy.from);
    }
    // Catches the Firefox title, which changes by the passing of time alone. ArmTimer then stops
    // the timer if nothing is left to wait for.
    UpdateTitle();
    ArmTimer();
}

void BrowserWindow::ViewSource() {
    if (options_.noViewSource) {
        log_.Write("view source refused");
        return;
    }
    if (options_.pageKeepsViewSource && active_ < tabs_.size() &&
        tabs_[active_].kind == TabKind::Page) {
        log_.Write("view source kept by the page");
        return;
    }
    // Chromium offers no source of a source: Ctrl+U on a source tab opens nothing.
    if (active_ < tabs_.size() && tabs_[active_].kind == TabKind::Source) {
        log_.Write("view source of a source tab ignored");
        return;
    }
    // Without a delay the tab opens inside the key press itself, and pendingOpens_ stays empty, so
    // KeyTarget sees no Ctrl+U in progress.
    if (options_.sourceDelayMs == 0)
        return OpenSourceTab();
    pendingOpens_.push_back(Now() + options_.sourceDelayMs);
    log_.Write(Line("view source in %lu ms", static_cast<unsigned long>(options_.sourceDelayMs)));
    ArmTimer();
}

void BrowserWindow::OpenSourceTab() {
    // The tab in front may have become a source tab since Ctrl+U came: nothing opens.
    const browsermodel::Tab* model = strip_.OpenSource(static_cast<Ms>(Now()));
    if (!model) {
        log_.Write("view source of a source tab ignored");
        return;
    }
    ++sourceTabsOpened_;
    Tab* opened = AddTab(strip_.activeIndex(), TabKind::Source,
                         L"view-source:" + Wide(model->address), page_.source);
    if (opened && !options_.firefox) {
        Tab& tab = *opened;
        tab.renderer = std::make_unique<Renderer>();
        if (tab.renderer->Start(exePath_, ++renderersStarted_))
            log_.Write(Line("renderer %lu", static_cast<unsigned long>(tab.renderer->ProcessId())));
        else
            log_.Write("renderer failed");
    }
    ArmTimer(); // for the renderer's work, and Firefox's title, which changes later
}

BrowserWindow::Tab* BrowserWindow::KeyTarget(ULONGLONG now, const char* key) {
    if (active_ >= tabs_.size()) {
        log_.Write(Line("%s lost no tab", key));
        return nullptr;
    }
    Tab& tab = tabs_[active_];
    if (FocusOnPage(tab, now)) {
        log_.Write(Line("%s reached the page tab", key));
        return &tabs_.front();
    }
    const bool early =
        tab.kind == TabKind::Source
            ? browsermodel::LostKeys{options_.keysLostMs}.Lost(Since(tab.openedAt, now))
            : !pendingOpens_.empty(); // Ctrl+U is still being answered
    if (!early)
        return &tab;
    if (options_.pageText && pageTabOpen_) {
        log_.Write(Line("%s early on the page tab", key));
        return &tabs_.front();
    }
    log_.Write(Line("%s lost %s", key, tab.kind == TabKind::Page ? "opening" : "not ready"));
    return nullptr;
}

// Load time grows with the longest line, not the size. With loadMs 200, a line cost of 100 and a
// longest line of half a MiB it is 200 + 50 = 250 ms. Multiplying before dividing keeps the
// fraction of a MiB.
ULONGLONG BrowserWindow::LoadTime() const {
    return options_.loadMs +
           static_cast<ULONGLONG>(options_.lineCostMsPerMiB) * longestLine_ / kMiB;
}

bool BrowserWindow::Loading(const Tab& tab, ULONGLONG now) const {
    return tab.kind == TabKind::Source && tab.work.Loading(Since(tab.openedAt, now));
}

size_t BrowserWindow::Loaded(const Tab& tab, ULONGLONG now) const {
    const size_t whole = page_.source.size();
    if (whole == 0 || !Loading(tab, now))
        return whole;
    // A stalled load stays at the step it reached before the end.
    return browsermodel::Held(*load_, tab.work, Since(tab.openedAt, now));
}

// Work of copying part of the source: a cost by size plus the line cost scaled by the share
// copied. Half of a source whose longest line is 1 MiB, at a line cost of 100, adds 50 ms. An
// empty source has share 0, which avoids dividing by zero.
ULONGLONG BrowserWindow::CopyWork(size_t units) const {
    const double share = page_.source.empty() ? 0
                                              : static_cast<double>(units) /
                                                    static_cast<double>(page_.source.size());
    const double lineWork = static_cast<double>(options_.lineCostMsPerMiB) *
                            static_cast<double>(longestLine_) / kMiB * share;
    return static_cast<ULONGLONG>(options_.copyLatencyMsPerMiB) * units / kMiB +
           static_cast<ULONGLONG>(lineWork);
}

// Tells whether the keys still go to the page tab after a source tab opened. It needs the page tab
// to be open, as callers then act on index 0.
bool BrowserWindow::FocusOnPage(const Tab& tab, ULONGLONG now) const {
    return tab.kind == TabKind::Source && pageTabOpen_ && now < tab.openedAt + options_.focusLateMs;
}

bool BrowserWindow::SourceReady(ULONGLONG now) const {
    if (active_ >= tabs_.size() || tabs_[active_].kind != TabKind::Source)
        return false;
    const Tab& tab = tabs_[active_];
    return !browsermodel::LostKeys{options_.keysLostMs}.Lost(Since(tab.openedAt, now)) &&
           !FocusOnPage(tab, now) && Loaded(tab, now) == page_.source.size();
}

void BrowserWindow::UpdateRenderers(ULONGLONG now) {
    bool anyWorks = false;
    for (Tab& tab : tabs_) {
        const auto since = Since(tab.openedAt, now);
        const bool deaf =
            options_.busyWhileDeaf && browsermodel::LostKeys{options_.keysLostMs}.Lost(since);
        const bool works = tab.kind == TabKind::Source && (tab.work.Working(since) || deaf);
        anyWorks = anyWorks || works;
        if (tab.renderer && tab.renderer->Working() != works) {
            tab.renderer->Work(works);
            log_.Write(works ? "renderer works" : "renderer idle");
        }
    }
    if (contentProcess_ && contentProcess_->Working() != anyWorks) {
        contentProcess_->Work(anyWorks);
        log_.Write(anyWorks ? "content process works" : "content process idle");
    }
}

// Reads what UpdateRenderers last set, not the clock, so ArmTimer refreshes the states before
// asking.
bool BrowserWindow::AnyRendererWorking() const {
    if (contentProcess_ && contentProcess_->Working())
        return true;
    return std::any_of(tabs_.begin(), tabs_.end(),
                       [](const Tab& tab) { return tab.renderer && tab.renderer->Working(); });
}

// Firefox's content process counts as one however many source tabs share it.
int BrowserWindow::RendererCount() const {
    if (contentProcess_)
        return 1;
    return static_cast<int>(std::count_if(tabs_.begin(), tabs_.end(),
                                          [](const Tab& tab) { return tab.renderer != nullptr; }));
}

// A process id, or 0 for the page tab, an index out of range or a source tab without a renderer.
DWORD BrowserWindow::RendererOfTab(size_t index) const {
    if (index >= tabs_.size() || tabs_[index].kind != TabKind::Source)
        return 0;
    if (contentProcess_)
        return contentProcess_->ProcessId();
    return tabs_[index].renderer ? tabs_[index].renderer->ProcessId() : 0;
}

void BrowserWindow::SelectAll() {
    Tab* tab = KeyTarget(Now(), "select all");
    if (!tab)
        return;
    tab->view->SelectAll();
    log_.Write(Line("select all %d chars", static_cast<int>(tab->view->Length())));
}

void BrowserWindow::CopySelection() {
    const ULONGLONG now = Now();
    Tab* tab = KeyTarget(now, "copy");
    if (!tab)
        return;
    std::wstring_view selection = tab->view->Selection();
    // Select all marks the whole text even while the source is loading, so the copy is cut to what
    // has arrived. When that is nothing yet, the copy ends below as an empty selection.
    if (tab->kind == TabKind::Source && !selection.empty())
        selection = selection.substr(0, Loaded(*tab, now));
    if (selection.empty()) {
        log_.Write("copy nothing selected");
        return;
    }
    Copy(selection, *tab, now);
}

void BrowserWindow::Copy(std::wstring_view text, Tab& tab, ULONGLONG now) {
    // A source tab's renderer makes its copies one after another, pausing the load meanwhile;
    // the page tab's copy is no renderer's work of ours.
    const ULONGLONG work =
        tab.kind == TabKind::Source
            ? CopyWork(text.size())
            : static_cast<ULONGLONG>(options_.copyLatencyMsPerMiB) * text.size() / kMiB;
    ULONGLONG done = now + work;
    if (tab.kind == TabKind::Source && work > 0)
        done =
            tab.openedAt + static_cast<ULONGLONG>(
                               tab.work.Copy(Since(tab.openedAt, now), static_cast<Ms>(work)).done);
    const ULONGLONG dueAt = done + options_.copyLatencyMs;
    if (dueAt == now)
        return Land(text, tab.kind);
    pendingCopies_.push_back(PendingCopy{dueAt, text, tab.kind});
    log_.Write(Line("copy %u chars lands in %lu ms", static_cast<unsigned>(text.size()),
                    static_cast<unsigned long>(dueAt - now)));
    ArmTimer();
}

void BrowserWindow::Land(std::wstring_view text, TabKind from) {
    // Edge's copy of its source view: the plain text has every no-break space as a space, the
    // "HTML Format" keeps them in the view's own markup.
    const std::u16string source(text.begin(), text.end());
    const std::string html = from == TabKind::Source
                                 ? CfHtml("view-source:http://" + ToUtf8(address_),
                                          browsermodel::SourceViewMarkup(source))
                                 : CfHtml("http://" + ToUtf8(address_), pageMarkup_);
    std::wstring plain;
    if (from == TabKind::Source) {
        const std::u16string p = browsermodel::PlainTextOfCopy(source);
        plain.assign(p.begin(), p.end());
        text = plain;
    }
    const int changes = options_.doubleCopy ? 2 : 1;
    for (int i = 0; i < changes; ++i) {
        if (!clipboard_.Put(text, html)) {
            log_.Write("copy failed");
            continue;
        }
        ++copies_;
        log_.Write(Line("copy %u chars%s", static_cast<unsigned>(text.size()),
                        from == TabKind::Page ? " of the page tab" : ""));
    }
}

// Does not go through KeyTarget: keysLostMs and a pending open do not hold up a close, only
// focusLateMs does, which sends it to the page tab.
void BrowserWindow::CloseActiveTab() {
    if (active_ >= tabs_.size()) {
        log_.Write("tab close nothing open");
        return;
    }
    Tab& tab = tabs_[active_];
    if (FocusOnPage(tab, Now())) {
        log_.Write("tab close reached the page tab");
        return CloseTab(0);
    }
    // Counted per tab: with the option at 2, the first two presses are only logged and the third
    // closes the tab.
    if (tab.kind == TabKind::Source && tab.closesIgnored < options_.closesIgnored) {
        ++tab.closesIgnored;
        log_.Write(Line("tab close ignored %u", static_cast<unsigned>(active_ + 1)));
        return;
    }
    CloseTab(active_);
}

void BrowserWindow::CloseTab(size_t closing) {
    const bool page = tabs_[closing].kind == TabKind::Page;
    if (page && options_.keepPageTab) {
        log_.Write(Line("tab close refused %u page", static_cast<unsigned>(closing + 1)));
        return;
    }
    strip_.Close(closing, static_cast<Ms>(Now()));
    tabs_.erase(tabs_.begin() + static_cast<std::ptrdiff_t>(closing)); // its renderer ends
    if (page)
        pageTabOpen_ = false;
    log_.Write(Line("tab close %u%s", static_cast<unsigned>(closing + 1), page ? " page" : ""));
    // The strip says which tab comes forward: its opener, while remembered, else the tab
    // after it, or the one before when it was the last.
    Activate(strip_.empty() ? tabs_.size() : strip_.activeIndex());
    LogTabCount();
}

void BrowserWindow::OpenOtherPagesSourceTab() {
    const browsermodel::Tab& model = strip_.Open(true, kOtherPage, static_cast<Ms>(Now()));
    Tab* opened = AddTab(strip_.activeIndex(), TabKind::Source,
                         L"view-source:" + Wide(model.address), page_.source);
    if (opened)
        opened->work = browsermodel::SourceTabWork(0); // the user's, loaded long ago
}

std::wstring BrowserWindow::TitleOf(size_t index, ULONGLONG now) const {
    const std::wstring count =
        titleChanges_ > 0 ? L"(" + std::to_wstring(titleChanges_) + L") " : std::wstring();
    return Wide(strip_.TitleOf(strip_[index], U16(count + page_.title), static_cast<Ms>(now)));
}

void BrowserWindow::UpdateTitle() {
    const std::wstring title =
        active_ < tabs_.size()
            ? TitleOf(active_, Now())
            : std::wstring(kNoTabTitle) + (options_.firefox ? kFirefoxSuffix : kEdgeSuffix);
    if (title == shownTitle_)
        return;
    shownTitle_ = title;
    SetWindowTextW(hwnd_, title.c_str());
    log_.Write("title " + ToUtf8(title));
}

// The timer runs only while something is due: a source tab to open, a copy to land, a
// renderer at work, or Firefox's title of the active source tab still to change.
void BrowserWindow::ArmTimer() {
    // Must come first: AnyRendererWorking below reads the states set here.
    UpdateRenderers(Now());
    bool due = !pendingOpens_.empty() || !pendingCopies_.empty() || AnyRendererWorking();
    if (options_.firefox && active_ < tabs_.size() && tabs_[active_].kind == TabKind::Source)
        due = due || Now() < tabs_[active_].openedAt + options_.firefoxTitleMs;
    // Setting a running timer again would restart its interval, so calls in quick succession could
    // keep putting the tick off.
    if (due == timerArmed_)
        return;
    timerArmed_ = due;
    if (due)
        SetTimer(hwnd_, kEventTimer, kEventTimerMs, nullptr);
    else
        KillTimer(hwnd_, kEventTimer);
}

BrowserWindow::Tab* BrowserWindow::AddTab(size_t at, TabKind kind, std::wstring label,
                                          std::wstring_view text) {
    auto view = std::make_unique<TextView>(text);
    if (!view->Create(hwnd_, instance_, ViewRect(), viewFont_.get())) {
        log_.Write("tab open failed");
        strip_.Close(at, static_cast<Ms>(Now()));
        return nullptr;
    }
    Tab tab;
    tab.kind = kind;
    tab.label = std::move(label);
    tab.view = std::move(view);
    tab.openedAt = Now();
    // A stalled load leaves its renderer stuck at work for good.
    if (kind == TabKind::Source && LoadTime() > 0)
        tab.work = browsermodel::SourceTabWork(static_cast<Ms>(LoadTime()), options_.loadStalls);
    // As Edge does, the strip put it right after the tab in front.
    tabs_.insert(tabs_.begin() + static_cast<std::ptrdiff_t>(at), std::move(tab));
    log_.Write(Line("tab open %u %s", static_cast<unsigned>(at + 1),
                    kind == TabKind::Page ? "page" : "source"));
    Activate(at);
    LogTabCount();
    return &tabs_[at];
}

void BrowserWindow::Choose(size_t index) {
    strip_.Activate(index);
    Activate(index);
}

void BrowserWindow::Activate(size_t index) {
    // An index at or past the end comes out as tabs_.size(), which stands for no active tab.
    active_ = std::min(index, tabs_.size());
    for (size_t i = 0; i < tabs_.size(); ++i)
        ShowWindow(tabs_[i].view->Window(), i == active_ ? SW_SHOW : SW_HIDE);
    // The focus follows the showing of the view, as a hidden window should not hold it. With no
    // tab left the frame takes it, so keys still arrive and are recorded.
    if (active_ < tabs_.size())
        SetFocus(tabs_[active_].view->Window());
    else
        SetFocus(hwnd_);
    InvalidateRect(hwnd_, nullptr, TRUE);
    UpdateTitle();
}

void BrowserWindow::LogTabCount() {
    log_.Write(Line("tabs %u", static_cast<unsigned>(tabs_.size())));
}

RECT BrowserWindow::TabRect(size_t index) const {
    // Tab 0 spans 2 to 242 and tab 1 starts at 2 + 242 = 244. OnPaint and OnLButtonDown both use
    // this, so a click matches what was drawn.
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
