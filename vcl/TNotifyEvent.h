// Method references: the code of a method and the object it runs on, as events and window
// methods hold them. A reference without code is absent.
#pragma once

#include "TObject.h"
#include "winapi/winapi.h"

namespace vcl {

class TNotifyEvent {
public:
    using Code = void (*)(void* data, TObject* sender);

    TNotifyEvent() = default;
    TNotifyEvent(Code code, void* data) : Code_(code), Data_(data) {}
    // The event that runs obj->*Method(Sender).
    template <auto Method, class T> static TNotifyEvent Of(T* obj) {
        return {[](void* self, TObject* sender) { (static_cast<T*>(self)->*Method)(sender); }, obj};
    }

    bool Assigned() const { return Code_ != nullptr; }
    void operator()(TObject* sender) const { Code_(Data_, sender); }
    Code code() const { return Code_; }
    void* data() const { return Data_; }
    bool operator==(const TNotifyEvent&) const = default;

private:
    Code Code_ = nullptr;
    void* Data_ = nullptr;
};

// A window message as a window method receives it; Result goes back to the system.
struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

class TWndMethod {
public:
    using Code = void (*)(void* data, TMessage& message);

    TWndMethod() = default;
    TWndMethod(Code code, void* data) : Code_(code), Data_(data) {}
    template <auto Method, class T> static TWndMethod Of(T* obj) {
        return {[](void* self, TMessage& m) { (static_cast<T*>(self)->*Method)(m); }, obj};
    }

    bool Assigned() const { return Code_ != nullptr; }
    void operator()(TMessage& m) const { Code_(Data_, m); }

private:
    Code Code_ = nullptr;
    void* Data_ = nullptr;
};

} // namespace vcl
