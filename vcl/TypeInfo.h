// What the form description reader knows of a class: its name, its parent class, its
// published properties (each with a setter) and how to create an instance.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

class TComponent;
class TReader;

// One property value as the description writes it.
struct TValue {
    enum Kind { Integer, Identifier, String, Set, List } kind = Integer;
    int64_t integer = 0;
    std::u16string text;               // Identifier, String
    std::vector<std::u16string> items; // Set (identifiers), List (strings)
    int line = 0;
    int column = 0;
};

using TPropSetter = void (*)(TComponent& instance, const TValue& value, TReader& reader);

struct TPropInfo {
    std::u16string_view name;
    TPropSetter set;
};

struct TClassInfo {
    std::u16string_view name;
    const TClassInfo* parent;
    std::span<const TPropInfo> props;
    TComponent* (*create)(TComponent* owner); // null for classes the reader cannot create

    // The property of this name (ASCII case ignored) here or in a parent class.
    const TPropInfo* FindProperty(std::u16string_view prop) const;
    bool InheritsFrom(const TClassInfo& other) const;
};

// The classes that a form description may name.
void RegisterComponentClass(const TClassInfo& info);
const TClassInfo* FindClass(std::u16string_view name);

bool SameText(std::u16string_view a, std::u16string_view b); // ASCII case ignored

} // namespace vcl
