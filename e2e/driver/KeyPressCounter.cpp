#include "KeyPressCounter.h"

#include "Text.h"

#include <stdexcept>
#include <utility>

namespace e2e {
namespace {

// Two presses of one key by the product are at least its 10 ms pause apart.
constexpr DWORD kPollIntervalMs = 2;

} // namespace

KeyPressCounter::KeyPressCounter(std::vector<BYTE> keys) : keys_(std::move(keys)) {
    for (BYTE key : keys_)
        GetAsyncKeyState(key); // forget presses from before
    thread_.reset(CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr));
    if (!thread_)
        throw std::runtime_error("cannot start the key press counter");
}

KeyPressCounter::~KeyPressCounter() {
    InterlockedExchange(&stop_, 1);
    WaitForSingleObject(thread_.get(), INFINITE);
}

DWORD WINAPI KeyPressCounter::ThreadMain(LPVOID self) {
    static_cast<KeyPressCounter*>(self)->Poll();
    return 0;
}

void KeyPressCounter::Poll() {
    while (!InterlockedCompareExchange(&stop_, 0, 0)) {
        for (BYTE key : keys_)
            if (GetAsyncKeyState(key) & 1)
                InterlockedIncrement(&presses_[key]);
        Sleep(kPollIntervalMs);
    }
}

void KeyPressCounter::Clear() {
    for (BYTE key : keys_)
        InterlockedExchange(&presses_[key], 0);
}

LONG KeyPressCounter::Presses(BYTE key) const {
    return InterlockedCompareExchange(const_cast<LONG*>(&presses_[key]), 0, 0);
}

std::string KeyPressCounter::Describe() const {
    std::vector<std::string> counts;
    for (BYTE key : keys_)
        if (const LONG n = Presses(key))
            counts.push_back(KeyName(key) + " x" + std::to_string(n));
    return JoinNames(counts);
}

} // namespace e2e
