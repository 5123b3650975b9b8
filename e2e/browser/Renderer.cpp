/*
 * Holds both ends of a helper process that burns CPU on demand. The parent creates two named
 * events, starts the executable with their common stem and its own process id, and from then on
 * steers the child by those events alone. The child opens them by name, spins in short slices
 * while the work event is set, and ends on the quit event or when the parent is gone. The events
 * must exist before the child starts, or it exits with code 2.
 */
#include "Renderer.h"

#include <cwchar>

namespace standin {
namespace {

// How long the renderer spins between two looks at its events.
constexpr double kSpinSliceSeconds = 0.005;

std::wstring WorkName(const std::wstring& stem) {
    return stem + L"-work";
}

std::wstring QuitName(const std::wstring& stem) {
    return stem + L"-quit";
}

unsigned long long Ms(const FILETIME& time) {
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    // FILETIME counts units of 100 ns, 10000 to the millisecond: 156250 gives 15.
    return value.QuadPart / 10000;
}

// Arithmetic with nothing to wait for, for one slice of time.
void Spin() {
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const auto slice = static_cast<LONGLONG>(kSpinSliceSeconds * frequency.QuadPart);
    // Being volatile, it keeps the compiler from removing the loop as having no effect.
    volatile unsigned sink = 0;
    do {
        for (unsigned i = 0; i < 20000; ++i)
            sink = sink * 31 + i;
        QueryPerformanceCounter(&now);
    } while (now.QuadPart - start.QuadPart < slice);
}

} // namespace

Renderer::~Renderer() {
    // A child that has opened the event still sees the signal after our handle closes; one that
    // has not yet done so may find no event and ends by itself.
    if (quit_)
        SetEvent(quit_.get());
}

bool Renderer::Start(const std::wstring& exe, unsigned serial) {
    // The serial must differ between the live renderers of this process: creating an event under a
    // name in use opens the existing one, and two children would then share their signals.
    const std::wstring stem = L"SourceCaptureStandInRenderer-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(serial);
    // Manual reset, so the event stays set and the child finds it at every look until Work(false);
    // an automatic reset would give it one slice. It starts unset, hence idle.
    work_.reset(CreateEventW(nullptr, TRUE, FALSE, WorkName(stem).c_str()));
    quit_.reset(CreateEventW(nullptr, TRUE, FALSE, QuitName(stem).c_str()));
    if (!work_ || !quit_)
        return false;
    // A mutable string, since CreateProcessW may write to its command line. The quotes keep a path
    // with spaces one argument.
    std::wstring commandLine =
        L"\"" + exe + L"\" --renderer " + stem + L" " + std::to_wstring(GetCurrentProcessId());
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
    // Repeating the current state costs no system call, and before Start there is no event to
    // signal.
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

int RunRenderer(const std::wstring& stem, const std::wstring& parentId) {
    const e2e::UniqueHandle work(OpenEventW(SYNCHRONIZE, FALSE, WorkName(stem).c_str()));
    const e2e::UniqueHandle quit(OpenEventW(SYNCHRONIZE, FALSE, QuitName(stem).c_str()));
    const DWORD parent = static_cast<DWORD>(std::wcstoul(parentId.c_str(), nullptr, 10));
    // A process handle becomes signalled when the process ends, so the child also stops after a
    // parent that never set the quit event.
    const e2e::UniqueHandle main(OpenProcess(SYNCHRONIZE, FALSE, parent));
    if (!work || !quit || !main)
        return 2;
    // The end comes first: a wait reports the first of its objects that is signalled.
    const HANDLE all[3] = {main.get(), quit.get(), work.get()};
    for (DWORD wait = INFINITE;;) {
        const DWORD seen = WaitForMultipleObjects(3, all, FALSE, wait);
        if (seen == WAIT_TIMEOUT) {
            wait = INFINITE; // no work: idle until there is some, or the end
            continue;
        }
        // Index 2 is the work event. Anything else, a failed wait included, ends the process
        // instead of looping.
        if (seen != WAIT_OBJECT_0 + 2)
            return 0;
        Spin();
        wait = 0; // at work: one look at the events per slice
    }
}

} // namespace standin
