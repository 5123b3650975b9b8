// Owners for the handles that our programs open: the type says how a handle is closed and
// which value means none, so "closed on every path, an exception's included" holds by
// construction. Used by the product and by the end-to-end programs alike.
#pragma once

#include "winapi.h"

#include <utility>

namespace winapi {

// A move-only owner of one handle. Traits give the handle's Type, its Invalid() value,
// IsValid() and Close().
template <typename Traits> class Unique {
public:
    using Type = typename Traits::Type;

    Unique() = default;
    explicit Unique(Type value) : value_(value) {}
    Unique(Unique&& other) noexcept : value_(other.release()) {}
    Unique& operator=(Unique&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;
    ~Unique() { reset(); }

    Type get() const { return value_; }
    explicit operator bool() const { return Traits::IsValid(value_); }
    Type release() { return std::exchange(value_, Traits::Invalid()); }
    void reset(Type value = Traits::Invalid()) {
        Type old = std::exchange(value_, value);
        if (Traits::IsValid(old))
            Traits::Close(old);
    }

private:
    Type value_ = Traits::Invalid();
};

// Traits for a handle type whose one invalid value is null, closed by `CloseFn`.
template <typename T, auto CloseFn> struct NullIsInvalid {
    using Type = T;
    static Type Invalid() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { CloseFn(h); }
};

// A kernel handle (a process, an event): OpenProcess and friends report failure as null.
struct HandleTraits : NullIsInvalid<HANDLE, &CloseHandle> {
    static bool IsValid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
};
// A file from CreateFileW, which reports failure as INVALID_HANDLE_VALUE.
struct FileTraits : HandleTraits {
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
};

using UniqueHandle = Unique<HandleTraits>;
using UniqueFile = Unique<FileTraits>;

// Runs a one-off undo when the scope ends, on every path out of it.
template <typename F> class ScopeExit {
public:
    explicit ScopeExit(F undo) : undo_(std::move(undo)) {}
    ~ScopeExit() {
        if (armed_)
            undo_();
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    void Release() { armed_ = false; } // the undo is no longer wanted

private:
    F undo_;
    bool armed_ = true;
};

// The clipboard, opened for a scope when it could be opened, and closed at its end (or at
// Close).
class OpenedClipboard {
public:
    explicit OpenedClipboard(HWND owner) : open_(OpenClipboard(owner) != 0) {}
    // Opened through `retry`, which is handed the one attempt (returning whether it opened)
    // and gives back whether one succeeded: another program may hold the clipboard a moment.
    template <typename Retry>
    OpenedClipboard(HWND owner, Retry retry)
        : open_(retry([owner] { return OpenClipboard(owner) != 0; })) {}
    ~OpenedClipboard() { Close(); }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
    explicit operator bool() const { return open_; }
    void Close() {
        if (open_)
            CloseClipboard();
        open_ = false;
    }

private:
    bool open_;
};

// Global memory locked for a scope; get() is null when it could not be locked.
class LockedGlobal {
public:
    explicit LockedGlobal(HGLOBAL h) : h_(h), p_(h ? GlobalLock(h) : nullptr) {}
    ~LockedGlobal() {
        if (p_)
            GlobalUnlock(h_);
    }
    LockedGlobal(const LockedGlobal&) = delete;
    LockedGlobal& operator=(const LockedGlobal&) = delete;
    void* get() const { return p_; }

private:
    HGLOBAL h_;
    void* p_;
};

} // namespace winapi
