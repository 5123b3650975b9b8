// Counts the presses of a few keys on the whole desktop, whichever window they go to and
// even when no window takes them (under Wine, keys sent just after a switch of the
// foreground to another process can be dropped): a thread of its own holds a low-level
// keyboard hook, which sees every key-down before it is delivered. (Polling the keys'
// "pressed since the last call" state missed presses on a loaded machine.)
#pragma once

#include "../common/Handles.h"

#include <string>
#include <vector>

namespace e2e {

// One at a time: the hook reaches the counter through a static.
class KeyPressCounter {
public:
    // Throws std::runtime_error when the thread or its hook cannot be started.
    explicit KeyPressCounter(std::vector<BYTE> keys);
    KeyPressCounter(const KeyPressCounter&) = delete;
    KeyPressCounter& operator=(const KeyPressCounter&) = delete;
    ~KeyPressCounter();

    void Clear();
    LONG Presses(BYTE key) const;
    // Every counted key with its count, as "F4 x2"; "none" when nothing was pressed.
    std::string Describe() const;

private:
    static DWORD WINAPI ThreadMain(LPVOID self);
    static LRESULT CALLBACK HookProc(int code, WPARAM wParam, LPARAM lParam);
    void Run();

    std::vector<BYTE> keys_;
    bool counted_[256] = {};
    bool down_[256] = {}; // held keys: a repeat is no new press
    LONG presses_[256] = {};
    UniqueHandle ready_;
    UniqueHandle thread_;
    DWORD threadId_ = 0;
    bool hooked_ = false;
};

// True when the desktop saw the keys of a whole capture of `pairs` Ctrl+A, Ctrl+C pairs since
// the last Clear: U and F4 once, A and C once a pair.
bool PressedAsRecorded(const KeyPressCounter& presses, int pairs);

} // namespace e2e
