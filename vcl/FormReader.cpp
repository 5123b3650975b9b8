#include "FormReader.h"

#include "winapi/text.h"
#include "winapi/winapi.h"

#include <limits>

namespace vcl {

namespace {

bool IsIdentStart(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}
bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
// The dot counts as part of an identifier, so a dotted property name such as Font.Name arrives as
// a single token.
bool IsIdentPart(char16_t c) {
    return IsIdentStart(c) || IsDigit(c) || c == u'.';
}

// For error messages only: apostrophes inside the text are not doubled, so the result is not a
// literal the reader could take back.
std::u16string Quote(std::u16string_view s) {
    std::u16string q;
    q.reserve(s.size() + 2);
    q += u'\'';
    q += s;
    q += u'\'';
    return q;
}

// Colours as the component library encodes them: system colours carry 0xFF in the top byte.
constexpr int32_t SystemColor(int index) {
    // The OR is done unsigned and then converted, so the results are negative: index 5 gives
    // 0xFF000005, which is -16777211.
    return static_cast<int32_t>(0xFF000000u | index);
}

} // namespace

TReader::TReader(TComponent& root, std::u16string_view text) : Root_(root), Text_(text) {}

void TReader::Error(int line, int column, const std::u16string& what) const {
    throw EReadError(u"Error reading form description at line " + winapi::DecimalText(line) +
                     u", column " + winapi::DecimalText(column) + u": " + what);
}

TReader::Token TReader::Next() {
    // Goes round again after a comment, since more blanks or another comment may follow it.
    for (;;) {
        while (Pos_ < Text_.size() && (Text_[Pos_] == u' ' || Text_[Pos_] == u'\t' ||
                                       Text_[Pos_] == u'\r' || Text_[Pos_] == u'\n')) {
            if (Text_[Pos_] == u'\n') {
                ++Line_;
                Column_ = 1;
            } else {
                ++Column_;
            }
            ++Pos_;
        }
        if (Pos_ + 1 < Text_.size() && Text_[Pos_] == u'/' && Text_[Pos_ + 1] == u'/') {
            // The column is not counted inside a comment, because the newline that ends it resets
            // the column anyway.
            while (Pos_ < Text_.size() && Text_[Pos_] != u'\n')
                ++Pos_;
            continue;
        }
        break;
    }
    // The position is taken before the token is consumed, so errors point at its first character.
    Token t{Token::End, {}, 0, Line_, Column_};
    if (Pos_ >= Text_.size())
        return t;
    auto advance = [this] {
        ++Pos_;
        ++Column_;
    };
    char16_t c = Text_[Pos_];
    if (IsIdentStart(c)) {
        t.kind = Token::Ident;
        while (Pos_ < Text_.size() && IsIdentPart(Text_[Pos_])) {
            t.text += Text_[Pos_];
            advance();
        }
        return t;
    }
    // A minus sign belongs to a number only if a digit follows directly; otherwise it ends up as
    // an unexpected character.
    if (IsDigit(c) || (c == u'-' && Pos_ + 1 < Text_.size() && IsDigit(Text_[Pos_ + 1]))) {
        t.kind = Token::Integer;
        bool negative = c == u'-';
        if (negative)
            advance();
        int64_t value = 0;
        while (Pos_ < Text_.size() && IsDigit(Text_[Pos_])) {
            value = value * 10 + (Text_[Pos_] - u'0');
            // The limit is 2147483648, one above the int32 maximum, because the sign is applied
            // later and -2147483648 must be accepted. Without the sign that value passes here and
            // is refused by Integer(). Testing after each digit also keeps the int64 from
            // overflowing.
            if (value > std::numeric_limits<int32_t>::max() + int64_t{1})
                Error(t.line, t.column, u"number out of range");
            advance();
        }
        t.integer = negative ? -value : value;
        return t;
    }
    if (c == u'\'' || c == u'#') {
        // A string: quoted runs and #nn character codes, written next to one another.
        t.kind = Token::String;
        // Each round takes one quoted run or one character code. The text 'It''s'#13#10'ok' gives
        // a single token: It's, a carriage return, a line feed, ok.
        while (Pos_ < Text_.size() && (Text_[Pos_] == u'\'' || Text_[Pos_] == u'#')) {
            if (Text_[Pos_] == u'#') {
                advance();
                uint32_t code = 0;
                bool any = false;
                while (Pos_ < Text_.size() && IsDigit(Text_[Pos_])) {
                    code = code * 10 + (Text_[Pos_] - u'0');
                    // Checked digit by digit, so a long run of digits is refused before the 32-bit
                    // value can wrap.
                    if (code > 0xFFFF)
                        Error(t.line, t.column, u"character code out of range");
                    any = true;
                    advance();
                }
                if (!any)
                    Error(Line_, Column_, u"expected a character code after '#'");
                t.text += static_cast<char16_t>(code);
                continue;
            }
            advance();
            for (;;) {
                // A quoted run may not cross a line end. The error names the start of the string,
                // which is where the quote was left open.
                if (Pos_ >= Text_.size() || Text_[Pos_] == u'\n' || Text_[Pos_] == u'\r')
                    Error(t.line, t.column, u"unterminated string");
                if (Text_[Pos_] == u'\'') {
                    advance();
                    // A doubled apostrophe stands for one in the text; a single one closes the
                    // run.
                    if (Pos_ < Text_.size() && Text_[Pos_] == u'\'') {
                        t.text += u'\'';
                        advance();
                        continue;
                    }
                    break;
                }
                t.text += Text_[Pos_];
                advance();
            }
        }
        return t;
    }
    if (c == u'=' || c == u':' || c == u'[' || c == u']' || c == u'(' || c == u')' || c == u',') {
        t.kind = Token::Symbol;
        t.text = c;
        advance();
        return t;
    }
    Error(t.line, t.column, u"unexpected character " + Quote(std::u16string(1, c)));
}

// Reads a token only if none is waiting, so repeated calls return the same one. The reference is
// to the shared Ahead_, whose content is gone after the next Take.
const TReader::Token& TReader::Peek() {
    if (!Peeked_) {
        Ahead_ = Next();
        Peeked_ = true;
    }
    return Ahead_;
}

TReader::Token TReader::Take() {
    // Fills Ahead_ if nothing has been peeked, so that Take works with or without a Peek before
    // it.
    Peek();
    Peeked_ = false;
    return std::move(Ahead_);
}

TReader::Token TReader::Expect(Token::Kind kind, std::u16string_view what) {
    Token t = Take();
    if (t.kind != kind)
        Error(t.line, t.column, u"expected " + std::u16string(what));
    return t;
}

void TReader::ExpectSymbol(char16_t symbol) {
    Token t = Take();
    // The kind is tested first, because the text of an End token is empty and has no first
    // character to compare.
    if (t.kind != Token::Symbol || t.text[0] != symbol)
        Error(t.line, t.column, u"expected " + Quote(std::u16string(1, symbol)));
}

void TReader::ReadRoot() {
    Root_.SetLoading(true);
    ReadObject(&Root_);
    Token t = Take();
    if (t.kind != Token::End)
        Error(t.line, t.column, u"expected the end of the description");
    // Runs only after the end of the text has been confirmed, so no component gets Loaded for a
    // description that turns out to be malformed. ReadObject lists an object before its children,
    // hence the root comes first and outer components come before inner ones.
    for (TComponent* c : Read_) {
        c->SetLoading(false);
        c->Loaded();
    }
}

// Reads one object up to its 'end'. With an instance, which is how the root is passed, the object
// is filled in and its class must match; with null, a component of the named class is created
// first.
void TReader::ReadObject(TComponent* instance) {
    Token keyword = Expect(Token::Ident, u"'object'");
    if (!SameText(keyword.text, u"object"))
        Error(keyword.line, keyword.column, u"expected 'object'");
    Token name = Expect(Token::Ident, u"a component name");
    ExpectSymbol(u':');
    Token cls = Expect(Token::Ident, u"a class name");

    if (instance) {
        if (!SameText(cls.text, instance->ClassInfo().name))
            Error(cls.line, cls.column,
                  u"the description is of class " + Quote(cls.text) + u", not " +
                      Quote(instance->ClassInfo().name));
    } else {
        const TClassInfo* info = FindClass(cls.text);
        if (!info || !info->create)
            Error(cls.line, cls.column, u"unknown class " + Quote(cls.text));
        // Tested before creation, so a duplicate name is refused without making a component for
        // it.
        if (Root_.FindComponent(name.text))
            Error(name.line, name.column, u"duplicate component name " + Quote(name.text));
        // The root is passed to create for each component, however deeply nested; the enclosing
        // object becomes its parent in a separate step below.
        instance = info->create(&Root_);
        instance->SetLoading(true);
        if (Parent_)
            instance->SetParentComponent(Parent_);
        // The root knows what is wrong with the field; the position is the reader's to add.
        try {
            Root_.BindField(name.text, instance);
        } catch (const EReadError& e) {
            Error(name.line, name.column, e.Message());
        }
    }
    instance->SetName(name.text);
    // Added before the children are read, which gives Read_ its outer-to-inner order.
    Read_.push_back(instance);

    // Saved on the stack of each nested call and put back at the end, so that the next sibling
    // gets the same parent and not the object just finished.
    TComponent* outer = Parent_;
    Parent_ = instance;
    for (;;) {
        const Token& t = Peek();
        // The words 'end' and 'object' are tested before properties, so neither can serve as a
        // property name.
        if (t.kind == Token::Ident && SameText(t.text, u"end")) {
            Take();
            break;
        }
        if (t.kind == Token::Ident && SameText(t.text, u"object"))
            ReadObject(nullptr);
        else if (t.kind == Token::Ident)
            ReadProperty(*instance);
        else
            Error(t.line, t.column, u"expected a property, 'object' or 'end'");
    }
    Parent_ = outer;
}

void TReader::ReadProperty(TComponent& instance) {
    Token name = Take();
    ExpectSymbol(u'=');
    // The value is read before the property is looked up, so a malformed value is reported ahead
    // of an unknown property name.
    TValue value = ReadValue();
    const TPropInfo* prop = instance.ClassInfo().FindProperty(name.text);
    if (!prop)
        Error(name.line, name.column,
              u"unknown property " + Quote(name.text) + u" of " +
                  std::u16string(instance.ClassInfo().name));
    // Applied at once, so properties take effect in the order of the text. The reader goes along
    // because the setter picks the conversion.
    prop->set(instance, value, *this);
}

TValue TReader::ReadValue() {
    Token t = Take();
    TValue v;
    // The value keeps its position, so that a conversion failing later can still point into the
    // text.
    v.line = t.line;
    v.column = t.column;
    switch (t.kind) {
    case Token::Integer:
        v.kind = TValue::Integer;
        v.integer = t.integer;
        return v;
    case Token::Ident:
        v.kind = TValue::Identifier;
        v.text = std::move(t.text);
        return v;
    case Token::String:
        v.kind = TValue::String;
        v.text = std::move(t.text);
        return v;
    case Token::Symbol:
        if (t.text[0] == u'[') {
            v.kind = TValue::Set;
            // The empty set needs its own test, since the loop below demands an element first. For
            // the same reason [a,] is an error.
            if (Peek().kind == Token::Symbol && Peek().text[0] == u']') {
                Take();
                return v;
            }
            for (;;) {
                v.items.push_back(Expect(Token::Ident, u"a set element").text);
                Token sep = Take();
                if (sep.kind == Token::Symbol && sep.text[0] == u']')
                    return v;
                if (sep.kind != Token::Symbol || sep.text[0] != u',')
                    Error(sep.line, sep.column, u"expected ',' or ']'");
            }
        }
        if (t.text[0] == u'(') {
            v.kind = TValue::List;
            // List items have no separator but the space between them: 'a' 'b' gives two items,
            // while 'a''b' is one string with an apostrophe. An empty pair of parentheses gives an
            // empty list.
            for (;;) {
                Token item = Take();
                if (item.kind == Token::Symbol && item.text[0] == u')')
                    return v;
                if (item.kind != Token::String)
                    Error(item.line, item.column, u"expected a string or ')'");
                v.items.push_back(std::move(item.text));
            }
        }
        // Symbols that cannot open a value leave the switch and meet the same error as the end of
        // the text.
        break;
    case Token::End:
        break;
    }
    Error(t.line, t.column, u"expected a value");
}

int32_t TReader::Integer(const TValue& v) {
    if (v.kind != TValue::Integer || v.integer < std::numeric_limits<int32_t>::min() ||
        v.integer > std::numeric_limits<int32_t>::max())
        Error(v.line, v.column, u"expected an integer");
    return static_cast<int32_t>(v.integer);
}

bool TReader::Boolean(const TValue& v) {
    // Uses the enumeration lookup, so only the identifiers False and True are accepted; 0 and 1
    // are integers and fail.
    return Enum(v, {{u"False", 0}, {u"True", 1}}) != 0;
}

std::u16string TReader::String(const TValue& v) {
    if (v.kind != TValue::String)
        Error(v.line, v.column, u"expected a string");
    return v.text;
}

int TReader::Enum(const TValue& v,
                  std::initializer_list<std::pair<std::u16string_view, int>> names) {
    if (v.kind != TValue::Identifier)
        Error(v.line, v.column, u"expected an identifier");
    for (auto& [name, value] : names)
        if (SameText(name, v.text))
            return value;
    Error(v.line, v.column, u"unknown value " + Quote(v.text));
}

uint32_t TReader::Set(const TValue& v,
                      std::initializer_list<std::pair<std::u16string_view, uint32_t>> names) {
    if (v.kind != TValue::Set)
        Error(v.line, v.column, u"expected a set");
    // Starts from zero, so an empty set gives 0. Bits are combined with OR, so naming an element
    // twice changes nothing.
    uint32_t bits = 0;
    for (const std::u16string& item : v.items) {
        bool found = false;
        for (auto& [name, bit] : names)
            if (SameText(name, item)) {
                bits |= bit;
                found = true;
            }
        if (!found)
            Error(v.line, v.column, u"unknown set element " + Quote(item));
    }
    return bits;
}

std::vector<std::u16string> TReader::Strings(const TValue& v) {
    if (v.kind != TValue::List)
        Error(v.line, v.column, u"expected a list of strings");
    return v.items;
}

int32_t TReader::Color(const TValue& v) {
    // A plain number is taken as it stands, so a system colour can also be given in its negative
    // form, as -16777211 for clWindow.
    if (v.kind == TValue::Integer)
        return Integer(v);
    return Enum(v, {{u"clBtnFace", SystemColor(COLOR_BTNFACE)},
                    {u"clWindow", SystemColor(COLOR_WINDOW)},
                    {u"clWindowText", SystemColor(COLOR_WINDOWTEXT)},
                    {u"clBlack", 0x000000},
                    {u"clWhite", 0xFFFFFF}});
}

int TReader::Charset(const TValue& v) {
    if (v.kind == TValue::Integer)
        return Integer(v);
    return Enum(v, {{u"ANSI_CHARSET", ANSI_CHARSET}, {u"DEFAULT_CHARSET", DEFAULT_CHARSET}});
}

TNotifyEvent TReader::Method(const TValue& v) {
    if (v.kind != TValue::Identifier)
        Error(v.line, v.column, u"expected a method name");
    // Handlers are looked up on the root, even when the property belongs to a nested component.
    std::optional<TNotifyEvent> m = Root_.MethodAddress(v.text);
    if (!m)
        Error(v.line, v.column,
              u"unknown handler " + Quote(v.text) + u" of " +
                  std::u16string(Root_.ClassInfo().name));
    return *m;
}

void ReadComponent(TComponent& root, std::u16string_view text) {
    TReader reader(root, text);
    reader.ReadRoot();
}

void ReadComponentRes(TComponent& root, std::u16string_view resourceName) {
    // The copy guarantees the terminating NUL that FindResourceW needs and a view may lack.
    std::u16string name(resourceName);
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC res = FindResourceW(module, winapi::as_wcstr(name), RT_RCDATA);
    HGLOBAL data = res ? LoadResource(module, res) : nullptr;
    const void* bytes = data ? LockResource(data) : nullptr;
    if (!bytes)
        throw EReadError(u"Resource " + name + u" not found");
    // The length comes from the resource itself, since its data need not end in a NUL.
    std::string_view utf8(static_cast<const char*>(bytes), SizeofResource(module, res));
    // A byte order mark would decode to U+FEFF, which the tokenizer refuses as an unexpected
    // character.
    if (utf8.starts_with("\xEF\xBB\xBF"))
        utf8.remove_prefix(3);
    std::u16string text = FromUtf8(utf8);
    ReadComponent(root, text);
}

} // namespace vcl
