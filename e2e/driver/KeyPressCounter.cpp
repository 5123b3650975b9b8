/*
 * Counts key presses through a low-level keyboard hook on a thread with its own message loop. The
 * constructor starts the thread and returns once the hook is in place; the destructor posts
 * WM_QUIT and waits for the thread to end. The hook raises the counts on that thread while others
 * read or clear them, so they are accessed through Interlocked calls.
 */
#include "KeyPressCounter.h"

#include "Text.h"

#include <stdexcept>
#include <utility>

namespace e2e {
namespace {

KeyPressCounter* gCounter = nullptr; // the one whose hook is in place
constexpr DWORD kHookStartMs = 10000;

} // namespace

KeyPressCounter::KeyPressCounter(std::vector<BYTE> keys) : keys_(std::move(keys)) {
    if (gCounter)
        throw std::runtime_error("a key press counter is already running");
    for (BYTE key : keys_)
        counted_[key] = true;
    ready_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!ready_)
        throw std::runtime_error("cannot make the key press counter's event");
    // Set before the thread starts, because HookProc can be called as soon as the hook is in.
    gCounter = this;
    thread_.reset(CreateThread(nullptr, 0, ThreadMain, this, 0, &threadId_));
    if (!thread_ || WaitForSingleObject(ready_.get(), kHookStartMs) != WAIT_OBJECT_0 || !hooked_) {
        if (thread_) {
            PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
            WaitForSingleObject(thread_.get(), INFINITE);
        }
        gCounter = nullptr;
        throw std::runtime_error("cannot start the key press counter");
    }
}

KeyPressCounter::~KeyPressCounter() {
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    // The hook uses gCounter and the arrays until the thread has ended, so nothing is taken down
    // before that.
    WaitForSingleObject(thread_.get(), INFINITE);
    gCounter = nullptr;
}

DWORD WINAPI KeyPressCounter::ThreadMain(LPVOID self) {
    static_cast<KeyPressCounter*>(self)->Run();
    return 0;
}

void KeyPressCounter::Run() {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue, for WM_QUIT
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, HookProc, GetModuleHandleW(nullptr), 0);
    // Written before the event is set, so the constructor reads the final value after its wait.
    hooked_ = hook != nullptr;
    SetEvent(ready_.get());
    if (!hook)
        return;
    // The hook is called inside this loop, for every key of the desktop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    UnhookWindowsHookEx(hook);
}

LRESULT CALLBACK KeyPressCounter::HookProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && gCounter) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        const BYTE vk = static_cast<BYTE>(key->vkCode);
        if (gCounter->counted_[vk]) {
            const bool down = wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN;
            // Down, repeat, up, down counts as 2: the repeat finds down_ already set.
            if (down && !gCounter->down_[vk])
                InterlockedIncrement(&gCounter->presses_[vk]);
            gCounter->down_[vk] = down;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void KeyPressCounter::Clear() {
    // down_ is left as it is, so the repeats of a key held across Clear are still not counted.
    for (BYTE key : keys_)
        InterlockedExchange(&presses_[key], 0);
}

LONG KeyPressCounter::Presses(BYTE key) const {
    // Exchanging 0 for 0 changes nothing and reads the count atomically.
    return InterlockedCompareExchange(const_cast<LONG*>(&presses_[key]), 0, 0);
}

std::string KeyPressCounter::Describe() const {
    std::vector<std::string> counts;
    for (BYTE key : keys_)
        if (const LONG n = Presses(key))
            counts.push_back(KeyName(key) + " x" + std::to_string(n));
    return JoinNames(counts);
}

bool PressedAsRecorded(const KeyPressCounter& presses, int pairs) {
    // For 3 pairs this needs U 1, F4 1, A 3 and C 3; an extra press fails as well. Keys the
    // counter was not given stay at 0.
    return presses.Presses('U') == 1 && presses.Presses(VK_F4) == 1 &&
           presses.Presses('A') == pairs && presses.Presses('C') == pairs;
}

} // namespace e2e
