// TZtClipDetector: a non-visual component that, while an OnClipChange handler is assigned,
// keeps a hidden window of its own in the clipboard viewer chain and raises OnClipChange at
// every clipboard change.
#pragma once

#include "vcl/TComponent.h"
#include "vcl/TNotifyEvent.h"
#include "winapi/winapi.h"

class TZtClipDetector : public vcl::TComponent {
public:
    explicit TZtClipDetector(vcl::TComponent* AOwner);
    ~TZtClipDetector() override;

    // Swallow the notification that the system sends while the component joins the chain.
    bool IgnoreFirst() const { return FIgnoreFirst; }
    void IgnoreFirst(bool value) { FIgnoreFirst = value; }

    // Assigning a handler joins the chain; assigning an absent one leaves it.
    const vcl::TNotifyEvent& OnClipChange() const { return FOnClipChange; }
    void OnClipChange(const vcl::TNotifyEvent& value) { SetOnClipChange(value); }

    static const vcl::TClassInfo& StaticClassInfo();
    const vcl::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

protected:
    virtual void DoClipChange();

private:
    void SetOnClipChange(const vcl::TNotifyEvent& value);
    void WndProc(vcl::TMessage& Message);
    void OnDrawClipboard(vcl::TMessage& Message);
    void OnChangeCbChain(vcl::TMessage& Message);

    HWND hNextClipViewer = nullptr;
    vcl::TNotifyEvent FOnClipChange;
    bool SettingViewer = false;
    bool FIgnoreFirst = false;
    HWND hWnd = nullptr;

    friend struct TZtClipDetectorPeer; // tests read the fields
};
