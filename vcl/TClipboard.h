// The clipboard object: clear it, ask whether a format is there, read its text.
#pragma once

#include "TObject.h"
#include "winapi/Handles.h"
#include "winapi/winapi.h"

#include <optional>
#include <string>
#include <string_view>

namespace vcl {

class TClipboard : public TObject {
public:
    // Opening is counted, so nested Open/Close pairs open the system clipboard once.
    void Open();
    void Close();
    void Clear();
    bool HasFormat(UINT format) const;
    // CF_UNICODETEXT up to its first NUL, or empty when there is none.
    std::u16string AsText();
    // The same, but nothing when text is offered and cannot be had (its owner is gone, or
    // rendered nothing).
    std::optional<std::u16string> TryAsText();
    // Hands `read` the bytes of a format (as many as the memory holds) while the clipboard is
    // open, and returns what it made of them; nothing when the format is not there or cannot
    // be had.
    template <typename Read>
    auto ReadBytes(UINT format, Read read) -> std::optional<decltype(read(std::string_view()))> {
        Open();
        winapi::ScopeExit close([this] { Close(); });
        HANDLE data = GetClipboardData(format);
        if (!data)
            return std::nullopt;
        winapi::LockedGlobal locked(data);
        if (!locked.get())
            return std::nullopt;
        return read(std::string_view(static_cast<const char*>(locked.get()), GlobalSize(data)));
    }
    // Whether the program that owns the clipboard's content answers within the timeout: a
    // copy with delayed rendering is made by its owner when it is read, and an owner that
    // does not answer would hold the reader for as long as it hangs.
    bool OwnerAnswers(UINT timeoutMs) const;

private:
    int FOpenRefCount = 0;
};

// The program's clipboard object, made on first use.
TClipboard* Clipboard();
// Replaces it (tests start from a fresh one); returns the old one, which the caller owns.
TClipboard* SetClipboard(TClipboard* next);

} // namespace vcl
