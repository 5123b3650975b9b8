// The root of the component library's classes.
#pragma once

namespace vcl {

class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
};

} // namespace vcl
