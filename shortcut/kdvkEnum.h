// Names for every Windows virtual-key code, 0 to 255, and the lookup of a value by its name.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Each value is the virtual-key code of the same number; vkNone (255) means no key.
enum TkdvkEnum : uint8_t {
#define KDVK(name) name,
#include "kdvkNames.inc"
};

// The value whose name equals `name` as a whole, ignoring the case of ASCII letters; none when
// no name matches. Allocates nothing.
std::optional<TkdvkEnum> FindTkdvkEnum(std::u16string_view name);
