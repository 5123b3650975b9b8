// The component library's exceptions: a message in UTF-16, as the error display shows it.
#pragma once

#include <exception>
#include <string>

namespace vcl {

class Exception : public std::exception {
public:
    explicit Exception(std::u16string message);
    const std::u16string& Message() const { return Message_; }
    const char* what() const noexcept override { return Utf8_.c_str(); }

private:
    std::u16string Message_;
    std::string Utf8_;
};

// A system resource (a window, say) could not be had.
class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

// An operation that the object's state does not allow.
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

// The clipboard could not be opened or read.
class EClipboardException : public Exception {
public:
    using Exception::Exception;
};

// A stored form description could not be read.
class EReadError : public Exception {
public:
    using Exception::Exception;
};

// UTF-16 to UTF-8 and back, for messages that cross into std::exception.
std::string ToUtf8(std::u16string_view s);
std::u16string FromUtf8(std::string_view s);

} // namespace vcl
