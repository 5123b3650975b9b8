// The stand-in's renderer: a process of its own (MSEdge.exe started again with --renderer, a
// child of the main stand-in in the process tree) that does a source tab's work, as Chromium
// and Edge start a renderer for every source tab. The main process decides when that tab is
// working (its source loading, a copy being made) and tells the renderer through a named
// event; the renderer then spins one core until the event is reset, and waits idle otherwise.
// It ends when told to (its tab closed) or when the main process is gone.
#pragma once

#include "../common/Handles.h"

#include <string>

namespace standin {

class Renderer {
public:
    Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    // Tells the renderer to end; does not wait for it.
    ~Renderer();

    // Starts `exe` --renderer with events named after this process and `serial`; false when
    // the events or the process could not be made.
    bool Start(const std::wstring& exe, unsigned serial);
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

// The renderer's side: `arguments` are what follows --renderer on its command line (the event
// name's stem and the main process's id). Returns the exit code.
int RunRenderer(const std::wstring& stem, const std::wstring& parentId);

} // namespace standin
