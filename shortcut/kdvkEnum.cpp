#include "kdvkEnum.h"

#include "winapi/text.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::string_view, 256> kNames = {
#define KDVK(name) #name,
#include "kdvkNames.inc"
};
static_assert(kNames[vkNone] == "vkNone" && vkNone == 255, "the list runs from 0 to 255");

using winapi::UpperAscii;

// Orders names by their ASCII-upper-cased characters; negative, zero or positive like strcmp.
constexpr int CompareFolded(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t x = UpperAscii(static_cast<char16_t>(static_cast<unsigned char>(a[i])));
        const char16_t y = UpperAscii(static_cast<char16_t>(static_cast<unsigned char>(b[i])));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The same order between a UTF-16 query and a name of the table.
constexpr int CompareQuery(std::u16string_view query, std::string_view name) {
    const size_t n = std::min(query.size(), name.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t x = UpperAscii(query[i]);
        const char16_t y = UpperAscii(static_cast<char16_t>(static_cast<unsigned char>(name[i])));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return query.size() == name.size() ? 0 : (query.size() < name.size() ? -1 : 1);
}

// The values ordered by folded name, so that a lookup is a binary search.
constexpr std::array<uint8_t, 256> kByName = [] {
    std::array<uint8_t, 256> order{};
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<uint8_t>(i);
    std::sort(order.begin(), order.end(),
              [](uint8_t a, uint8_t b) { return CompareFolded(kNames[a], kNames[b]) < 0; });
    return order;
}();

// With no two names equal when case is ignored, the binary search finds the one match that a
// scan from 0 to 255 would find first.
constexpr bool NamesDistinctIgnoringCase() {
    for (size_t i = 1; i < kByName.size(); ++i)
        if (CompareFolded(kNames[kByName[i - 1]], kNames[kByName[i]]) == 0)
            return false;
    return true;
}
static_assert(NamesDistinctIgnoringCase());

constexpr size_t kLongestName = [] {
    size_t longest = 0;
    for (std::string_view name : kNames)
        longest = std::max(longest, name.size());
    return longest;
}();

} // namespace

std::optional<TkdvkEnum> FindTkdvkEnum(std::u16string_view name) {
    if (name.empty() || name.size() > kLongestName)
        return std::nullopt;
    size_t lo = 0;
    size_t hi = kByName.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const int c = CompareQuery(name, kNames[kByName[mid]]);
        if (c == 0)
            return static_cast<TkdvkEnum>(kByName[mid]);
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return std::nullopt;
}
