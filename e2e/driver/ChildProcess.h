// A program the driver starts. Every child is put in one job that kills it when the driver
// ends, whichever way it ends; Stop() ends it in order before that.
#pragma once

#include "../common/Handles.h"

#include <string>

namespace e2e {

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(ChildProcess&&) = default;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ~ChildProcess() { Stop(); }

    // Starts `exe` with `arguments` in the exe's own folder; throws std::runtime_error when it
    // cannot be started.
    static ChildProcess Start(const std::wstring& exe, const std::wstring& arguments);

    bool IsRunning() const;
    DWORD Id() const { return id_; }
    HANDLE Handle() const { return process_.get(); }
    // Waits up to `timeoutMs` for a visible top-level window of this process of class
    // `windowClass`; null when none appeared.
    HWND WaitForWindow(const wchar_t* windowClass, DWORD timeoutMs);
    // Closes the window found by WaitForWindow and waits for the process to end; kills it when
    // it has not ended after `timeoutMs`. True when it ended by itself.
    bool Stop(DWORD timeoutMs = 10000);

private:
    UniqueHandle process_;
    DWORD id_ = 0;
    HWND window_ = nullptr;
};

// The first top-level window of process `pid` with class `windowClass`, or null: a visible
// one, or with Hidden::Too also one never shown (a program's hidden control window).
enum class Hidden { No, Too };
HWND FindTopLevelWindow(DWORD pid, const wchar_t* windowClass, Hidden hidden = Hidden::No);
// The folder the driver's own exe is in, with a trailing backslash.
std::wstring OwnFolder();

} // namespace e2e
