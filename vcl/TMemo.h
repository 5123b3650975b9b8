// A multi-line text box. Its text has no limit beyond the platform's largest, so a page
// source of many megabytes fits.
#pragma once

#include "TWinControl.h"

#include <string>
#include <string_view>
#include <vector>

namespace vcl {

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TMemo;

// The text box's lines.
class TMemoLines {
public:
    explicit TMemoLines(TMemo& memo) : Memo_(memo) {}
    void Clear();
    // Replaces the whole text in one piece; line breaks become CR LF. Nothing is done when
    // the result equals the text shown.
    // The text is the caller's to give up: it is released as soon as it is normalised, before
    // the control takes its own copy, so a large text is not held three times over.
    void SetText(std::u16string text);
    std::u16string Text() const;
    void Add(std::u16string_view line);

private:
    TMemo& Memo_;
};

class TMemo : public TWinControl {
public:
    explicit TMemo(TComponent* AOwner);

    TMemoLines& Lines() { return FLines; }
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle v) { FScrollBars = v; }
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool v) { FWordWrap = v; }
    bool WantReturns() const { return FWantReturns; }
    void SetWantReturns(bool v) { FWantReturns = v; }

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

protected:
    void CreateParams(TCreateParams& params) override;
    void InitWnd() override;

private:
    friend class TMemoLines;
    size_t TextLength() const;
    TMemoLines FLines{*this};
    TScrollStyle FScrollBars = ssNone;
    bool FWordWrap = true;
    bool FWantReturns = true;
};

} // namespace vcl
