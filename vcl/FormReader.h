// The reader of stored form descriptions: nested blocks of
//
//   object Name: TClass
//     Property = value
//     object Child: TChildClass ... end
//   end
//
// where a value is an integer, a 'quoted' string (with '' for a quote and #nn character
// codes), an identifier, a set [a, b] or a list of strings ( 'a' 'b' ). The reader creates the
// components in order, owned by the root and parented to the block around them, and sets
// their properties through the classes' published property tables; event properties are
// bound to the root's published methods by name. Anything unknown is an EReadError that
// names it, with its line and column.
#pragma once

#include "Exception.h"
#include "TComponent.h"
#include "TNotifyEvent.h"
#include "TypeInfo.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vcl {

class TReader {
public:
    TReader(TComponent& root, std::u16string_view text);
    // Reads the root's block into the root, then its children.
    void ReadRoot();

    // Conversions for property setters; a value of the wrong kind is an error.
    int32_t Integer(const TValue& v);
    bool Boolean(const TValue& v);
    std::u16string String(const TValue& v);
    int Enum(const TValue& v, std::initializer_list<std::pair<std::u16string_view, int>> names);
    uint32_t Set(const TValue& v,
                 std::initializer_list<std::pair<std::u16string_view, uint32_t>> names);
    std::vector<std::u16string> Strings(const TValue& v);
    int32_t Color(const TValue& v);
    int Charset(const TValue& v);
    TNotifyEvent Method(const TValue& v); // a published method of the root
    TComponent& Root() { return Root_; }
    TComponent* Parent() { return Parent_; } // the component whose block encloses this one

    [[noreturn]] void Error(int line, int column, const std::u16string& what) const;

private:
    struct Token {
        enum Kind { End, Ident, Integer, String, Symbol } kind;
        std::u16string text;
        int64_t integer;
        int line;
        int column;
    };
    Token Next();
    const Token& Peek();
    Token Take();
    Token Expect(Token::Kind kind, std::u16string_view what);
    void ExpectSymbol(char16_t symbol);
    void ReadObject(TComponent* instance);
    void ReadProperty(TComponent& instance);
    TValue ReadValue();

    TComponent& Root_;
    TComponent* Parent_ = nullptr;
    std::u16string_view Text_;
    size_t Pos_ = 0;
    int Line_ = 1;
    int Column_ = 1;
    bool Peeked_ = false;
    Token Ahead_{};
    std::vector<TComponent*> Read_; // every component read, for Loaded
};

// Reads the description into an existing root component.
void ReadComponent(TComponent& root, std::u16string_view text);
// Reads the description held in the program's RCDATA resource of that name (UTF-8 text).
void ReadComponentRes(TComponent& root, std::u16string_view resourceName);

} // namespace vcl
