#include "TypeInfo.h"

#include "winapi/text.h"

#include <algorithm>

namespace vcl {

namespace {
std::vector<const TClassInfo*>& Registry() {
    static std::vector<const TClassInfo*> r;
    return r;
}
} // namespace

bool SameText(std::u16string_view a, std::u16string_view b) {
    return winapi::SameTextAscii(a, b);
}

const TPropInfo* TClassInfo::FindProperty(std::u16string_view prop) const {
    for (const TClassInfo* c = this; c; c = c->parent)
        for (const TPropInfo& p : c->props)
            if (SameText(p.name, prop))
                return &p;
    return nullptr;
}

bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
    for (const TClassInfo* c = this; c; c = c->parent)
        if (c == &other)
            return true;
    return false;
}

void RegisterComponentClass(const TClassInfo& info) {
    auto& r = Registry();
    if (std::find(r.begin(), r.end(), &info) == r.end())
        r.push_back(&info);
}

const TClassInfo* FindClass(std::u16string_view name) {
    for (const TClassInfo* c : Registry())
        if (SameText(c->name, name))
            return c;
    return nullptr;
}

} // namespace vcl
