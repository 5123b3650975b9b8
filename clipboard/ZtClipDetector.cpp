#include "ZtClipDetector.h"

#include "vcl/AllocateHWnd.h"
#include "vcl/Exception.h"
#include "vcl/FormReader.h"
#include "vcl/TypeInfo.h"

namespace {
// The longest a notification passed on may hold us when the next viewer does not answer.
// With the owner's read before it (at most 0.5 s), a notification holds the window at most
// 2 s: a third of the 3 s it may go without taking in messages is left to a loaded machine.
constexpr UINT kPassOnTimeout = 1500; // ms
// A follower that has not answered the notification we are still passing on (another change
// came meanwhile, and its notification reached us inside that wait), or that let the last one
// time out, is waited for this long at most until it answers one in time again. The
// notifications still reach it; a change that comes inside the wait no longer adds a bound of
// its own to the time our thread takes nothing posted in (the user's input, repaints).
constexpr UINT kPassOnToSlowFollower = 100; // ms
// A change of the sequence number that no notification told of for this long was missed.
constexpr DWORD kMissedAfter = 250; // ms
} // namespace

TZtClipDetector::TZtClipDetector(vcl::TComponent* AOwner) : vcl::TComponent(AOwner) {
    FIgnoreFirst = true;
}

TZtClipDetector::~TZtClipDetector() {
    if (hWnd)
        LeaveChain(); // the window itself goes with its owner
}

void TZtClipDetector::SetOnClipChange(const vcl::TNotifyEvent& value) {
    if (ComponentState() & vcl::csDesigning) {
        FOnClipChange = value;
        return;
    }
    if (!value.Assigned()) {
        if (!hWnd)
            return;
        LeaveChain();
        hWnd.reset();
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
    hWnd.reset(vcl::AllocateHWnd(vcl::TWndMethod::Of<&TZtClipDetector::WndProc>(this)));
    if (!hWnd)
        throw vcl::EOutOfResources(u"TZtClipDetector.SetOnClipChange: Cannot Allocate HWnd");
    // Stored before the join, so the notification that arrives during it can reach it.
    FOnClipChange = value;
    Join();
}

void TZtClipDetector::Join() {
    FSequence = GetClipboardSequenceNumber();
    FUnnotifiedSeen = false;
    SettingViewer = true;
    hNextClipViewer = SetClipboardViewer(hWnd.get());
    SettingViewer = false;
    if (hNextClipViewer == hWnd.get())
        hNextClipViewer = nullptr;
}

bool TZtClipDetector::LeaveChain() {
    HWND first = GetClipboardViewer();
    DWORD pid = 0;
    if (first && first != hWnd.get() && GetWindowThreadProcessId(first, &pid) &&
        pid != GetCurrentProcessId()) {
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(first, WM_NULL, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG,
                                 kPassOnTimeout, &result))
            return false;
    }
    ChangeClipboardChain(hWnd.get(), hNextClipViewer);
    return true;
}

bool TZtClipDetector::CheckForMissedChange() {
    if (!hWnd)
        return false;
    DWORD sequence = GetClipboardSequenceNumber();
    if (sequence == FSequence) {
        FUnnotifiedSeen = false;
        return false;
    }
    // A notification may just be on its way: only one that stays away is missed. The wait
    // runs from the first change that nothing told of, however many follow it, and starts
    // afresh only when a notification comes.
    DWORD now = GetTickCount();
    if (!FUnnotifiedSeen) {
        FUnnotifiedSeen = true;
        FUnnotifiedSince = now;
        return false;
    }
    if (now - FUnnotifiedSince < kMissedAfter)
        return false;
    // Rejoin at the head of the chain, so that what comes next reaches us.
    HWND follower = hNextClipViewer;
    bool left = LeaveChain();
    hNextClipViewer = nullptr;
    bool ignoreFirst = FIgnoreFirst;
    FIgnoreFirst = true;
    Join();
    FIgnoreFirst = ignoreFirst;
    // Our follower hears of changes through us alone. It stays ours when the chain we came
    // back to does not lead to it: the chain had lost its head (the first window died), or we
    // could not leave through a first window that hangs, which we do not take as follower.
    bool keep = !left || (!hNextClipViewer && follower && IsWindow(follower));
    if (keep)
        hNextClipViewer = follower == hWnd.get() ? nullptr : follower;
    FSequence = sequence;
    DoClipChange();
    // It missed the change as we did.
    if (keep)
        PassOn(WM_DRAWCLIPBOARD, 0, 0);
    return true;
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
        Message.Result = DefWindowProcW(hWnd.get(), Message.Msg, Message.WParam, Message.LParam);
    }
}

void TZtClipDetector::OnDrawClipboard(vcl::TMessage&) {
    // Only a notification that comes with a new sequence number is a change: one sent or
    // posted again for the same content is passed on, and nothing more.
    DWORD sequence = GetClipboardSequenceNumber();
    bool changed = sequence != FSequence || SettingViewer;
    FSequence = sequence;
    FUnnotifiedSeen = false;
    if (changed && !(FIgnoreFirst && SettingViewer))
        DoClipChange();
    PassOn(WM_DRAWCLIPBOARD, 0, 0);
}

LRESULT TZtClipDetector::PassOn(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!hNextClipViewer || hNextClipViewer == hWnd.get())
        return 0;
    const HWND next = hNextClipViewer;
    const bool slow = FPassingOn > 0 || FSlowFollower == next;
    ++FPassingOn;
    DWORD_PTR result = 0;
    const bool answered =
        SendMessageTimeoutW(next, msg, wParam, lParam, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                            slow ? kPassOnToSlowFollower : kPassOnTimeout, &result) != 0;
    --FPassingOn;
    FSlowFollower = answered ? nullptr : next;
    return static_cast<LRESULT>(result);
}

void TZtClipDetector::OnChangeCbChain(vcl::TMessage& Message) {
    HWND removed = reinterpret_cast<HWND>(Message.WParam);
    HWND after = reinterpret_cast<HWND>(Message.LParam);
    if (removed && removed == hNextClipViewer) {
        // The window after ours is leaving: the one after it follows us now. Our own window
        // never follows us, whoever says so: we would send every notification to ourselves.
        hNextClipViewer = after == hWnd.get() ? nullptr : after;
        Message.Result = 0;
    } else {
        Message.Result = PassOn(WM_CHANGECBCHAIN, Message.WParam, Message.LParam);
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
