// Counts the presses of a few keys on the whole desktop, whichever window they go to and
// even when no window takes them (under Wine, keys sent just after a switch of the
// foreground to another process can be dropped): a thread of its own polls the keys'
// "pressed since the last call" state.
#pragma once

#include "../common/Handles.h"

#include <string>
#include <vector>

namespace e2e {

class KeyPressCounter {
public:
    // Throws std::runtime_error when the thread cannot be started.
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
    void Poll();

    std::vector<BYTE> keys_;
    LONG presses_[256] = {};
    volatile LONG stop_ = 0;
    UniqueHandle thread_;
};

} // namespace e2e
