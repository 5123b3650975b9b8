/*
 * Starts the renderer process and steers it through two named events, one for work and one for the
 * end. Start has to succeed before Work or CpuMs has any effect; until then they do nothing or
 * give 0.
 */
#include "Renderer.h"

#include <cwchar>

namespace standin {
namespace {

unsigned long long Ms(const FILETIME& time) {
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    // FILETIME counts units of 100 ns, so 156250 units give 15 ms.
    return value.QuadPart / 10000;
}

} // namespace

Renderer::~Renderer() {
    // Runs before the members close their handles. A renderer that has not opened the events by
    // then fails to open them and exits.
    if (quit_)
        SetEvent(quit_.get());
}

bool Renderer::Start(const std::wstring& browserExe, unsigned serial) {
    // Beside the stand-in's own program.
    const size_t folder = browserExe.find_last_of(L"\\/");
    const std::wstring exe =
        (folder == std::wstring::npos ? std::wstring() : browserExe.substr(0, folder + 1)) +
        kRendererProgram;
    // Must hold no space: the renderer splits its arguments at the first one.
    const std::wstring stem = L"SourceCaptureStandInRenderer-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(serial);
    // Manual-reset, so the renderer's wait leaves the event set and it keeps spinning until
    // Work(false). Both events exist before the process starts, because the renderer exits when it
    // cannot open them.
    work_.reset(CreateEventW(nullptr, TRUE, FALSE, RendererEventName(stem, kRendererWork).c_str()));
    quit_.reset(CreateEventW(nullptr, TRUE, FALSE, RendererEventName(stem, kRendererQuit).c_str()));
    if (!work_ || !quit_)
        return false;
    std::wstring commandLine =
        L"\"" + exe + L"\" " + stem + L" " + std::to_wstring(GetCurrentProcessId());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info))
        return false;
    process_.reset(info.hProcess);
    thread_.reset(info.hThread);
    processId_ = info.dwProcessId;
    return true;
}

void Renderer::Work(bool on) {
    if (on == working_ || !work_)
        return;
    working_ = on;
    if (on)
        SetEvent(work_.get());
    else
        ResetEvent(work_.get());
}

unsigned long long Renderer::CpuMs() const {
    FILETIME created, exited, kernel, user;
    if (!thread_ || !GetThreadTimes(thread_.get(), &created, &exited, &kernel, &user))
        return 0;
    return Ms(kernel) + Ms(user);
}

} // namespace standin
