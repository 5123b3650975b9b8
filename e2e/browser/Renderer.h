// The stand-in's renderer: a process of its own (MSEdgeRenderer.exe, started by the main
// stand-in, its child in the process tree) that does a source tab's work, as Chromium and Edge
// start a renderer for every source tab. The main process decides when that tab is working
// (its source loading, a copy being made) and tells the renderer through a named event; the
// renderer then spins one core until the event is reset, and waits idle otherwise. It ends
// when told to (its tab closed) or when the main process is gone. It is a program of its own
// with no window and nothing but kernel32: under Wine a renderer that loaded user32, starting
// as the capture's Ctrl+A went out, was seen to make the browser's thread read Ctrl as up for
// the A (4 of 30 runs under load; Wine seems to take the key state afresh from the X server,
// which knows nothing of SendInput's keys, as a process's user32 starts).
#pragma once

#include "../common/Handles.h"

#include <string>

namespace standin {

inline constexpr wchar_t kRendererProgram[] = L"MSEdgeRenderer.exe";
inline constexpr wchar_t kRendererWork[] = L"-work";
inline constexpr wchar_t kRendererQuit[] = L"-quit";
inline std::wstring RendererEventName(const std::wstring& stem, const wchar_t* kind) {
    return stem + kind;
}

class Renderer {
public:
    Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    // Tells the renderer to end; does not wait for it.
    ~Renderer();

    // Starts the renderer program beside `browserExe` with events named after this process
    // and `serial`; false when the events or the process could not be made.
    bool Start(const std::wstring& browserExe, unsigned serial);
    // Spin (true) or idle (false) from now on.
    void Work(bool on);
    bool Working() const { return working_; }
    DWORD ProcessId() const { return processId_; }
    // CPU time the renderer's main thread has used, in ms (GetThreadTimes; Wine does not
    // answer GetProcessTimes for another process).
    unsigned long long CpuMs() const;

private:
    e2e::UniqueHandle work_;
    e2e::UniqueHandle quit_;
    e2e::UniqueHandle process_;
    e2e::UniqueHandle thread_;
    DWORD processId_ = 0;
    bool working_ = false;
};

} // namespace standin
