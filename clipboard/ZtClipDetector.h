// TZtClipDetector: a non-visual component that, while an OnClipChange handler is assigned,
// keeps a hidden window of its own in the clipboard viewer chain and raises OnClipChange at
// every clipboard change.
#pragma once

#include "vcl/AllocateHWnd.h"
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

    // The chain can fail us (a viewer before ours that dies or hangs without leaving it):
    // when the clipboard's sequence number has moved and no notification has told of it for
    // a moment, the change is raised now and the component joins the chain anew. Returns
    // whether it did. The owner calls it when it looks (a press, a timer).
    bool CheckForMissedChange();

protected:
    virtual void DoClipChange();

private:
    void SetOnClipChange(const vcl::TNotifyEvent& value);
    void WndProc(vcl::TMessage& Message);
    void OnDrawClipboard(vcl::TMessage& Message);
    void OnChangeCbChain(vcl::TMessage& Message);
    // Passes a message on to the next viewer, waiting a bounded time for it to answer.
    LRESULT PassOn(UINT msg, WPARAM wParam, LPARAM lParam);
    void Join();
    // Leaves the chain, unless its first window is another program's that does not answer:
    // the system hands that window our leave and waits for it without a bound. Returns
    // whether it left.
    bool LeaveChain();

    HWND hNextClipViewer = nullptr;
    vcl::TNotifyEvent FOnClipChange;
    bool SettingViewer = false;
    bool FIgnoreFirst = false;
    vcl::TAllocatedWnd hWnd; // the hidden window, while joined
    // Passing on: how deep inside it we are (a notification can arrive inside the wait), and
    // the follower whose last notification timed out (0: none). Both make the wait short.
    int FPassingOn = 0;
    HWND FSlowFollower = nullptr;
    // The clipboard's sequence number at the last change we raised or joined at, and since
    // when it has moved with no notification telling of it.
    DWORD FSequence = 0;
    DWORD FUnnotifiedSince = 0;
    bool FUnnotifiedSeen = false;

    friend struct TZtClipDetectorPeer; // tests read the fields
};
