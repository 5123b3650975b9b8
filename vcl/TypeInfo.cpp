/*
 * Finds component classes by name in a registry, and properties by name along a class's parent
 * chain. The registry holds pointers, not copies, so a registered TClassInfo must stay alive.
 */
#include "TypeInfo.h"

#include <algorithm>

namespace vcl {

namespace {
std::vector<const TClassInfo*>& Registry() {
    // Made on first use, so registering works even during static initialisation.
    static std::vector<const TClassInfo*> r;
    return r;
}
char16_t Upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}
} // namespace

bool SameText(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::equal(
               a.begin(), a.end(), b.begin(), [](auto x, auto y) { return Upper(x) == Upper(y); });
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
