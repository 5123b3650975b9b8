/*
 * Wraps the system's BUTTON window class and publishes its caption and click event to the form
 * reader. A press reaches the parent form as WM_COMMAND, which TForm::OnCommand passes to Notify,
 * and from there Click calls the handler bound to OnClick.
 */
#include "TButton.h"

#include "FormReader.h"
#include "TypeInfo.h"

namespace vcl {

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 75, 25);
}

void TButton::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    p.className = u"BUTTON";
    p.style |= BS_PUSHBUTTON;
}

void TButton::Notify(WORD code) {
    if (code == BN_CLICKED)
        Click();
}

void TButton::Click() {
    if (OnClick.Assigned())
        OnClick(this);
}

const TClassInfo& TButton::StaticClassInfo() {
    static const TPropInfo props[] = {
        {u"Caption", [](TComponent& c, const TValue& v,
                        TReader& r) { static_cast<TButton&>(c).SetCaption(r.String(v)); }},
        {u"OnClick", [](TComponent& c, const TValue& v,
                        TReader& r) { static_cast<TButton&>(c).OnClick = r.Method(v); }},
    };
    // The lookup chain continues at TWinControl's table; the last member makes a new instance for
    // a given owner.
    static const TClassInfo info{
        u"TButton", &TWinControl::StaticClassInfo(), props,
        [](TComponent* owner) -> TComponent* { return new TButton(owner); }};
    return info;
}

} // namespace vcl
