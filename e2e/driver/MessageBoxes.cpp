#include "MessageBoxes.h"

#include "Programs.h"
#include "Wait.h"

#include <vector>

namespace e2e {
namespace {

constexpr DWORD kDismissTimeoutMs = 5000;

// Takes the process id into the enumeration and brings the findings out; seen.dialog stays null
// when no window matched.
struct BoxQuery {
    DWORD pid;
    MessageBoxSeen seen;
};

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[64];
    const int length = GetClassNameW(hwnd, name, 64);
    return std::wstring(name, static_cast<size_t>(length > 0 ? length : 0));
}

std::wstring TitleOf(HWND hwnd) {
    wchar_t text[1024];
    const int length = GetWindowTextW(hwnd, text, 1024);
    return std::wstring(text, static_cast<size_t>(length > 0 ? length : 0));
}

// The pixels of a window's client area, read from the screen, as 32-bit RGB.
std::vector<DWORD> Pixels(HDC source, int width, int height, POINT from = {0, 0}) {
    std::vector<DWORD> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    HDC memory = CreateCompatibleDC(source);
    HBITMAP bitmap = CreateCompatibleBitmap(source, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, from.x, from.y, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context.
    SelectObject(memory, old);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height asks for rows from the top down, so the first pixel is the top left
    // corner.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    // The fourth byte of a 32-bit BI_RGB pixel carries no colour and may differ between two equal
    // pictures.
    for (DWORD& p : pixels)
        p &= 0xFFFFFF;
    return pixels;
}

// Icon handles are the showing process's own, so the icon is told by its pixels: the box's
// icon control against the system's warning icon drawn here on the control's background.
bool ShowsWarningIcon(HWND control) {
    RECT area{};
    GetClientRect(control, &area);
    const int width = area.right, height = area.bottom;
    if (width <= 0 || height <= 0)
        return false;
    // Read from the screen: the control belongs to another process.
    POINT origin{0, 0};
    ClientToScreen(control, &origin);
    HDC screen = GetDC(nullptr);
    std::vector<DWORD> shown = Pixels(screen, width, height, origin);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // The icon's corner is transparent: what shows there is the control's background.
    const DWORD corner = shown.front();
    // The pixel is 0xRRGGBB but the Get macros expect 0xBBGGRR, so red and blue are read
    // crosswise: 0xF0E0D0 gives RGB(0xF0, 0xE0, 0xD0).
    HBRUSH background =
        CreateSolidBrush(RGB(GetBValue(corner), GetGValue(corner), GetRValue(corner)));
    RECT all{0, 0, width, height};
    FillRect(memory, &all, background);
    DeleteObject(background);
    // Zero sizes without DI_DEFAULTSIZE draw the icon at its own size.
    DrawIconEx(memory, 0, 0, LoadIconW(nullptr, IDI_WARNING), 0, 0, 0, nullptr, DI_NORMAL);
    SelectObject(memory, old);
    DeleteDC(memory);
    HDC drawn = CreateCompatibleDC(screen);
    // The drawing must be selected while Pixels runs: Pixels makes its copy compatible with the
    // source, and a fresh memory context holds only a monochrome bitmap.
    old = SelectObject(drawn, bitmap);
    const std::vector<DWORD> expected = Pixels(drawn, width, height);
    SelectObject(drawn, old);
    DeleteDC(drawn);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
    return shown == expected;
}

BOOL CALLBACK ReadStatic(HWND hwnd, LPARAM lParam) {
    auto& seen = *reinterpret_cast<MessageBoxSeen*>(lParam);
    if (lstrcmpiW(ClassOf(hwnd).c_str(), L"Static") != 0)
        return TRUE;
    // The static type is a number in the low style bits, not a flag, so it is masked and compared
    // whole.
    if ((GetWindowLongW(hwnd, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        seen.warningIcon = seen.warningIcon || ShowsWarningIcon(hwnd);
        return TRUE;
    }
    const std::wstring part = TitleOf(hwnd);
    // Several text controls are joined by one space, in the order they are enumerated.
    if (!part.empty())
        seen.text += (seen.text.empty() ? L"" : L" ") + part;
    return TRUE;
}

BOOL CALLBACK MatchMessageBox(HWND hwnd, LPARAM lParam) {
    auto& query = *reinterpret_cast<BoxQuery*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    // #32770 is the window class of standard dialogs, message boxes among them.
    if (pid != query.pid || !IsWindowVisible(hwnd) || ClassOf(hwnd) != L"#32770")
        return TRUE;
    query.seen.dialog = hwnd;
    query.seen.owner = GetWindow(hwnd, GW_OWNER);
    query.seen.title = TitleOf(hwnd);
    EnumChildWindows(hwnd, ReadStatic, reinterpret_cast<LPARAM>(&query.seen));
    // Ends the enumeration, so the first match is the one reported.
    return FALSE;
}

} // namespace

std::wstring Grouped(size_t n) {
    std::wstring digits = std::to_wstring(n), grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += L',';
        grouped += digits[i];
    }
    return grouped;
}

std::optional<size_t> UngroupedNumber(std::wstring_view number) {
    if (number.empty() || number.front() == L',')
        return std::nullopt;
    size_t n = 0;
    for (size_t i = 0; i < number.size(); ++i) {
        const bool comma = (number.size() - i) % 4 == 0;
        if (comma ? number[i] != L',' : number[i] < L'0' || number[i] > L'9')
            return std::nullopt;
        if (!comma)
            n = n * 10 + static_cast<size_t>(number[i] - L'0');
    }
    return n;
}

std::optional<size_t> BusyMachineCharacters(const std::wstring& text) {
    const std::wstring start = kMayBeIncompleteStart;
    const std::wstring end = L" copied, but the computer was too busy to tell whether the browser "
                             L"had finished loading it.";
    if (text.size() <= start.size() + end.size() || text.compare(0, start.size(), start) != 0 ||
        text.compare(text.size() - end.size(), end.size(), end) != 0)
        return std::nullopt;
    std::wstring number = text.substr(start.size(), text.size() - start.size() - end.size());
    for (const std::wstring unit : {L" characters were", L" character was"}) {
        if (number.size() <= unit.size() ||
            number.compare(number.size() - unit.size(), unit.size(), unit) != 0)
            continue;
        number.resize(number.size() - unit.size());
        return UngroupedNumber(number);
    }
    return std::nullopt;
}

MessageBoxSeen FindMessageBox(DWORD pid) {
    BoxQuery query{pid, {}};
    EnumWindows(MatchMessageBox, reinterpret_cast<LPARAM>(&query));
    return query.seen;
}

MessageBoxSeen WaitForMessageBox(DWORD pid, DWORD timeoutMs) {
    MessageBoxSeen box;
    WaitUntil(
        [&] {
            box = FindMessageBox(pid);
            return box.dialog != nullptr;
        },
        timeoutMs);
    // After a timeout this is the last, empty snapshot, with a null dialog.
    return box;
}

MessageBoxSeen PaintedMessageBox(DWORD pid, DWORD timeoutMs) {
    MessageBoxSeen box = FindMessageBox(pid);
    WaitUntil(
        [&] {
            box = FindMessageBox(pid);
            // Also stops when the box has gone, since its icon can no longer appear. Callers must
            // therefore check both dialog and warningIcon in the result.
            return !box.dialog || box.warningIcon;
        },
        timeoutMs);
    return box;
}

bool DismissMessageBox(const MessageBoxSeen& box) {
    // Sends what a click on OK would send, so neither the foreground nor a key press is needed.
    // The outcome is judged by the window alone: destroyed or hidden counts as dismissed.
    Ask(box.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0, kDismissTimeoutMs);
    return WaitUntil([&] { return !IsWindow(box.dialog) || !IsWindowVisible(box.dialog); },
                     kDismissTimeoutMs);
}

} // namespace e2e
