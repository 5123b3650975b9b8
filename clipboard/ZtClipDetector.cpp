#include "ZtClipDetector.h"

#include "vcl/AllocateHWnd.h"
#include "vcl/Exception.h"
#include "vcl/FormReader.h"
#include "vcl/TypeInfo.h"

TZtClipDetector::TZtClipDetector(vcl::TComponent* AOwner) : vcl::TComponent(AOwner) {
    FIgnoreFirst = true;
}

TZtClipDetector::~TZtClipDetector() {
    if (hWnd) {
        ChangeClipboardChain(hWnd, hNextClipViewer);
        vcl::DeallocateHWnd(hWnd);
        hWnd = nullptr;
    }
}

void TZtClipDetector::SetOnClipChange(const vcl::TNotifyEvent& value) {
    if (ComponentState() & vcl::csDesigning) {
        FOnClipChange = value;
        return;
    }
    if (!value.Assigned()) {
        if (!hWnd)
            return;
        ChangeClipboardChain(hWnd, hNextClipViewer);
        vcl::DeallocateHWnd(hWnd);
        hWnd = nullptr;
        // Out of the chain there is no follower: a later join must not hand its join-time
        // notification to the window that followed us before.
        hNextClipViewer = nullptr;
        FOnClipChange = vcl::TNotifyEvent();
        return;
    }
    if (hWnd) {
        FOnClipChange = value;
        return;
    }
    hWnd = vcl::AllocateHWnd(vcl::TWndMethod::Of<&TZtClipDetector::WndProc>(this));
    if (!hWnd)
        throw vcl::EOutOfResources(u"TZtClipDetector.SetOnClipChange: Cannot Allocate HWnd");
    // Stored before the join, so the notification that arrives during it can reach it.
    FOnClipChange = value;
    SettingViewer = true;
    hNextClipViewer = SetClipboardViewer(hWnd);
    SettingViewer = false;
}

void TZtClipDetector::WndProc(vcl::TMessage& Message) {
    switch (Message.Msg) {
    case WM_DRAWCLIPBOARD:
        OnDrawClipboard(Message);
        break;
    case WM_CHANGECBCHAIN:
        OnChangeCbChain(Message);
        break;
    default:
        Message.Result = DefWindowProcW(hWnd, Message.Msg, Message.WParam, Message.LParam);
    }
}

void TZtClipDetector::OnDrawClipboard(vcl::TMessage&) {
    if (!(FIgnoreFirst && SettingViewer))
        DoClipChange();
    if (hNextClipViewer && hNextClipViewer != hWnd)
        SendMessageW(hNextClipViewer, WM_DRAWCLIPBOARD, 0, 0);
}

void TZtClipDetector::OnChangeCbChain(vcl::TMessage& Message) {
    HWND removed = reinterpret_cast<HWND>(Message.WParam);
    HWND after = reinterpret_cast<HWND>(Message.LParam);
    if (removed && removed == hNextClipViewer) {
        // The window after ours is leaving: the one after it follows us now. Our own window
        // never follows us, whoever says so: we would send every notification to ourselves.
        hNextClipViewer = after == hWnd ? nullptr : after;
        Message.Result = 0;
    } else if (hNextClipViewer && hNextClipViewer != hWnd) {
        Message.Result =
            SendMessageW(hNextClipViewer, WM_CHANGECBCHAIN, Message.WParam, Message.LParam);
    }
}

void TZtClipDetector::DoClipChange() {
    if (FOnClipChange.Assigned())
        FOnClipChange(this);
}

const vcl::TClassInfo& TZtClipDetector::StaticClassInfo() {
    static const vcl::TPropInfo props[] = {
        {u"IgnoreFirst",
         [](vcl::TComponent& c, const vcl::TValue& v, vcl::TReader& r) {
             static_cast<TZtClipDetector&>(c).IgnoreFirst(r.Boolean(v));
         }},
        {u"OnClipChange",
         [](vcl::TComponent& c, const vcl::TValue& v, vcl::TReader& r) {
             static_cast<TZtClipDetector&>(c).OnClipChange(r.Method(v));
         }},
    };
    static const vcl::TClassInfo info{
        u"TZtClipDetector", &TComponent::StaticClassInfo(), props,
        [](vcl::TComponent* owner) -> vcl::TComponent* { return new TZtClipDetector(owner); }};
    return info;
}
