/*
 * Wraps the system's multi-line EDIT window as a control and keeps its line breaks uniform. Until
 * the window exists the text sits in FText; from then on the window holds it, and reads follow
 * that switch. Clear, Add and the form reader's Lines.Strings setter all end in
 * TMemoLines::SetText, which normalises the breaks, skips an unchanged text and stores any other.
 * The settings are turned into window styles in CreateParams, so they count when the window is
 * made.
 */
#include "TMemo.h"

#include "Exception.h"
#include "FormReader.h"
#include "LineBreaks.h"
#include "TypeInfo.h"

#include <cstring>
#include <memory>

namespace vcl {

TMemo::TMemo(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 185, 89);
    SetParentFont(true);
}

void TMemo::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    p.className = u"EDIT";
    p.exStyle |= WS_EX_CLIENTEDGE;
    p.style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_LEFT;
    // An EDIT window wraps its lines only when it does not scroll sideways by itself, so wrapping
    // is asked for by leaving this style out.
    if (!FWordWrap)
        p.style |= ES_AUTOHSCROLL;
    if (FWantReturns)
        p.style |= ES_WANTRETURN;
    if (FScrollBars == ssHorizontal || FScrollBars == ssBoth)
        p.style |= WS_HSCROLL;
    if (FScrollBars == ssVertical || FScrollBars == ssBoth)
        p.style |= WS_VSCROLL;
}

void TMemo::InitWnd() {
    // The control's own limit is small; raise it to the largest there is.
    SendMessageW(FHandle, EM_LIMITTEXT, 0, 0);
}

size_t TMemo::TextLength() const {
    return FHandle ? static_cast<size_t>(GetWindowTextLengthW(FHandle)) : FText.size();
}

void TMemoLines::Clear() {
    SetText(u"");
}

void TMemoLines::SetText(std::u16string text) {
    // One pass into a buffer with room for the worst case (every unit a lone break).
    std::unique_ptr<char16_t[]> buffer(new char16_t[text.size() * 2 + 1]);
    size_t n = NormalizeLineBreaks(text.data(), text.size(), buffer.get());
    buffer[n] = u'\0';
    std::u16string().swap(text);
    std::u16string_view normalized(buffer.get(), n);
    // The cheap length check comes first: only equal lengths are worth copying the whole text for
    // a comparison.
    if (n == Memo_.TextLength() && normalized == Memo_.Text())
        return;
    if (!Memo_.FHandle) {
        Memo_.FText = normalized;
        return;
    }
    // The window refuses a text by answering 0; without this check the text would be lost
    // unnoticed.
    if (!SendMessageW(Memo_.FHandle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(buffer.get())))
        throw EInvalidOperation(u"Text exceeds memo capacity");
}

std::u16string TMemoLines::Text() const {
    return Memo_.Text();
}

// Reads the whole text, appends and writes it all back, so the cost grows with the text. A last
// line without a break is continued: "ab" plus "c" gives "abc" and CR LF.
void TMemoLines::Add(std::u16string_view line) {
    std::u16string text = Memo_.Text();
    text += line;
    text += u"\r\n";
    SetText(std::move(text));
}

const TClassInfo& TMemo::StaticClassInfo() {
    static const TPropInfo props[] = {
        {u"Lines.Strings",
         [](TComponent& c, const TValue& v, TReader& r) {
             auto& memo = static_cast<TMemo&>(c);
             std::u16string text;
             for (const std::u16string& line : r.Strings(v))
                 text += line + u"\r\n";
             memo.Lines().SetText(std::move(text));
         }},
        {u"ScrollBars",
         [](TComponent& c, const TValue& v, TReader& r) {
             static_cast<TMemo&>(c).SetScrollBars(
                 static_cast<TScrollStyle>(r.Enum(v, {{u"ssNone", ssNone},
                                                      {u"ssHorizontal", ssHorizontal},
                                                      {u"ssVertical", ssVertical},
                                                      {u"ssBoth", ssBoth}})));
         }},
        {u"WordWrap", [](TComponent& c, const TValue& v,
                         TReader& r) { static_cast<TMemo&>(c).SetWordWrap(r.Boolean(v)); }},
        {u"WantReturns", [](TComponent& c, const TValue& v,
                            TReader& r) { static_cast<TMemo&>(c).SetWantReturns(r.Boolean(v)); }},
    };
    static const TClassInfo info{u"TMemo", &TWinControl::StaticClassInfo(), props,
                                 [](TComponent* owner) -> TComponent* { return new TMemo(owner); }};
    return info;
}

} // namespace vcl
