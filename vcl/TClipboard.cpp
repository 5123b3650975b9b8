/*
 * Reads, clears and queries the system clipboard through one shared object made on first use.
 * Methods that touch the content pair Open with a ScopeExit that calls Close, so early returns and
 * exceptions still release the clipboard.
 */
#include "TClipboard.h"

#include "Exception.h"
#include "winapi/Handles.h"

#include <algorithm>
#include <utility>

namespace vcl {

namespace {

TClipboard*& Current() {
    static TClipboard* c = nullptr;
    return c;
}

} // namespace

void TClipboard::Open() {
    if (FOpenRefCount == 0 && !OpenClipboard(nullptr))
        throw EClipboardException(u"Cannot open clipboard: another program has it open");
    // Counted only after success: a failed open throws with the count still 0, and the next call
    // tries again.
    ++FOpenRefCount;
}

void TClipboard::Close() {
    if (FOpenRefCount == 0)
        return;
    if (--FOpenRefCount == 0)
        CloseClipboard();
}

void TClipboard::Clear() {
    Open();
    winapi::ScopeExit close([this] { Close(); });
    EmptyClipboard();
}

bool TClipboard::HasFormat(UINT format) const {
    return IsClipboardFormatAvailable(format);
}

std::u16string TClipboard::AsText() {
    return TryAsText().value_or(std::u16string());
}

std::optional<std::u16string> TClipboard::TryAsText() {
    Open();
    winapi::ScopeExit close([this] { Close(); });
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (!data)
        return std::nullopt;
    winapi::LockedGlobal locked(data);
    if (!locked.get())
        return std::nullopt;
    auto* text = static_cast<const char16_t*>(locked.get());
    size_t units = GlobalSize(data) / sizeof(char16_t);
    // The block may be larger than its text, and may lack a NUL: 16 bytes holding "abc" and a NUL
    // give 8 units to search and 3 to copy.
    return std::u16string(text, std::find(text, text + units, u'\0'));
}

bool TClipboard::OwnerAnswers(UINT timeoutMs) const {
    HWND owner = GetClipboardOwner();
    DWORD pid = 0;
    if (!owner || !GetWindowThreadProcessId(owner, &pid) || pid == GetCurrentProcessId())
        return true; // nothing to render, or we render it ourselves
    DWORD_PTR result = 0;
    // WM_NULL asks for no action, so a nonzero return only shows that the owner's thread handles
    // messages.
    return SendMessageTimeoutW(owner, WM_NULL, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, timeoutMs,
                               &result) != 0;
}

TClipboard* Clipboard() {
    if (!Current())
        Current() = new TClipboard;
    return Current();
}

TClipboard* SetClipboard(TClipboard* next) {
    return std::exchange(Current(), next);
}

} // namespace vcl
