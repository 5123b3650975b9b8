#include "RepeatedReferences.h"

#include "SourceText.h"

namespace capture {

namespace {

// The longest reference looked at: the longest named one has 31 letters.
constexpr std::size_t kLongest = 2 * 32 + 2;

bool IsLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool IsHexDigit(char16_t c) {
    return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A reference's inside as an HTML tokenizer reads one: a name (a letter, then letters and
// digits), or "#" and decimal digits, or "#x" and hexadecimal digits.
bool IsReference(std::u16string_view q) {
    if (q.empty())
        return false;
    if (IsLetter(q[0])) {
        for (char16_t c : q)
            if (!IsLetter(c) && !IsDigit(c))
                return false;
        return true;
    }
    if (q[0] != u'#' || q.size() < 2)
        return false;
    const bool hex = q[1] == u'x' || q[1] == u'X';
    std::u16string_view digits = q.substr(hex ? 2 : 1);
    if (digits.empty())
        return false;
    for (char16_t c : digits)
        if (hex ? !IsHexDigit(c) : !IsDigit(c))
            return false;
    return true;
}

// The lengths of P for which `inside` (between "&" and ";") is P + Q, Q a reference that
// begins with P; the shortest first.
template <class F> void ForEachRepeat(std::u16string_view inside, F&& f) {
    for (std::size_t p = 1; 2 * p <= inside.size(); ++p)
        if (inside.compare(0, p, inside, p, p) == 0 && IsReference(inside.substr(p)))
            if (!f(p))
                return;
}

// The inside of a reference that begins at `at` (the "&"), when a ";" ends it within reach.
std::u16string_view InsideAt(std::u16string_view text, std::size_t at) {
    std::size_t end = at + 1;
    while (end < text.size() && end - at <= kLongest &&
           (IsLetter(text[end]) || IsDigit(text[end]) || text[end] == u'#'))
        ++end;
    if (end >= text.size() || text[end] != u';')
        return {};
    return text.substr(at + 1, end - at - 1);
}

} // namespace

std::vector<RepeatedReference> FindRepeatedReferences(std::u16string_view text) {
    std::vector<RepeatedReference> found;
    std::size_t line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n')
            ++line;
        if (text[i] != u'&')
            continue;
        std::u16string_view inside = InsideAt(text, i);
        ForEachRepeat(inside, [&](std::size_t p) {
            found.push_back({i, p, line});
            return false;
        });
    }
    return found;
}

std::vector<RepeatedReference> RepairRepeatsAtLoadSteps(std::u16string& text) {
    std::vector<RepeatedReference> left;
    std::u16string out;
    std::size_t copied = 0;  // units of `text` already in `out`
    std::size_t bytes = 0;   // UTF-8 bytes of text[0, copied) ...
    std::size_t removed = 0; // ... of which the repeats taken out
    std::size_t line = 1, lineCounted = 0;
    bool changed = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        std::u16string_view inside = InsideAt(text, i);
        if (inside.empty())
            continue;
        // The bytes up to the "&": the references' insides are ASCII, a unit a byte.
        bytes += Utf8Length(std::u16string_view(text).substr(copied, i - copied));
        for (; lineCounted < i; ++lineCounted)
            line += text[lineCounted] == u'\n';
        out.append(text, copied, i - copied);
        copied = i;
        bool repaired = false, marked = false;
        ForEachRepeat(inside, [&](std::size_t p) {
            marked = true;
            // The page's bytes before the step: everything up to and with "&" + P, less the
            // repeats taken out before.
            const std::size_t step = bytes + 1 + p - removed;
            if (step % kLoadStep != 0)
                return true;
            out += u'&';
            out.append(inside.substr(p));
            out += u';';
            removed += p;
            repaired = true;
            return false;
        });
        if (marked && !repaired)
            left.push_back({out.size(), 0, line});
        if (repaired) {
            changed = true;
            const std::size_t whole = 1 + inside.size() + 1;
            bytes += whole;
            copied = i + whole;
            i = copied - 1;
        } else if (marked) {
            // Its repeat, in the text as it comes out.
            ForEachRepeat(inside, [&](std::size_t p) {
                left.back().repeat = p;
                return false;
            });
        }
    }
    if (!changed)
        return left;
    out.append(text, copied, std::u16string::npos);
    text = std::move(out);
    return left;
}

} // namespace capture
