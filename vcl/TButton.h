// A push button: a caption, the parent's font, and OnClick at each press.
#pragma once

#include "TNotifyEvent.h"
#include "TWinControl.h"

namespace vcl {

class TButton : public TWinControl {
public:
    explicit TButton(TComponent* AOwner);

    std::u16string Caption() const { return Text(); }
    void SetCaption(std::u16string_view v) { SetText(v); }
    TNotifyEvent OnClick;
    void Click();

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

protected:
    void CreateParams(TCreateParams& params) override;
    void Notify(WORD code) override;
};

} // namespace vcl
