/*
 * Keeps a tree of controls and the window behind each one. Bounds, text and font live in fields at
 * first; Handle calls CreateWnd, which fills a TCreateParams through the virtual CreateParams,
 * makes the window, calls InitWnd and then makes the children's windows. From then on the window
 * holds the text, while the bounds stay in the fields and are passed on with MoveWindow. A new
 * size of the parent reaches the children through ClientResized, ParentResized and ApplyAlign. The
 * property table at the end lets the form reader set the same state by name.
 */
#include "TWinControl.h"

#include "Exception.h"
#include "FormReader.h"
#include "TypeInfo.h"

#include <algorithm>
#include <memory>

namespace vcl {

TWinControl::TWinControl(TComponent* AOwner) : TComponent(AOwner) {}

// Leaves the parent's list, then clears the children's back pointers, so neither side keeps a
// pointer to a dead object. The children themselves are not deleted here.
TWinControl::~TWinControl() {
    SetParent(nullptr);
    for (TWinControl* c : FControls)
        c->FParent = nullptr;
    DestroyHandle();
}

void TWinControl::DestroyHandle() {
    if (FHandle) {
        // The field and the window's user data are cleared before DestroyWindow, because that call
        // sends messages while it runs and they must not lead back to this control.
        HWND h = FHandle;
        FHandle = nullptr;
        SetWindowLongPtrW(h, GWLP_USERDATA, 0);
        DestroyWindow(h);
    }
}

void TWinControl::HandleDestroyed() {
    FHandle = nullptr;
    for (TWinControl* c : FControls)
        c->HandleDestroyed();
}

void TWinControl::SetParent(TWinControl* parent) {
    if (parent == FParent)
        return;
    if (FParent)
        std::erase(FParent->FControls, this);
    FParent = parent;
    if (FParent)
        FParent->FControls.push_back(this);
}

void TWinControl::SetParentComponent(TComponent* parent) {
    if (auto* p = dynamic_cast<TWinControl*>(parent))
        SetParent(p);
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    FLeft = left;
    FTop = top;
    FWidth = std::max(0, width);
    FHeight = std::max(0, height);
    if (FHandle)
        MoveWindow(FHandle, FLeft, FTop, FWidth, FHeight, TRUE);
}

void TWinControl::SetAlign(TAlign v) {
    FAlign = v;
    // Without a parent window there is no client area to measure; the parent's CreateWnd applies
    // the alignment later.
    if (FParent && FParent->FHandle) {
        RECT r;
        GetClientRect(FParent->FHandle, &r);
        ApplyAlign(r.right, r.bottom);
    }
}

// Climbs the parents until a control has FParentFont off or has no parent, and returns that
// control's own font.
TFont& TWinControl::EffectiveFont() {
    return FParentFont && FParent ? FParent->EffectiveFont() : FFont;
}

std::u16string TWinControl::Text() const {
    if (!FHandle)
        return FText;
    // One unit more than the text, for the terminating null that GetWindowTextW writes but does
    // not count: "abc" needs 4 units and returns 3.
    std::u16string s(static_cast<size_t>(GetWindowTextLengthW(FHandle)) + 1, u'\0');
    s.resize(static_cast<size_t>(
        GetWindowTextW(FHandle, winapi::as_writable_wcstr(s.data()), static_cast<int>(s.size()))));
    return s;
}

void TWinControl::SetText(std::u16string_view text) {
    if (!FHandle) {
        FText = text;
        return;
    }
    // A view need not end in a null, which SetWindowTextW requires, hence the copy.
    std::u16string z(text);
    SetWindowTextW(FHandle, winapi::as_wcstr(z));
}

HWND TWinControl::Handle() {
    if (!FHandle)
        CreateWnd();
    return FHandle;
}

TWinControl* TWinControl::FindControlOf(HWND wnd) {
    if (FHandle == wnd)
        return this;
    for (TWinControl* c : FControls)
        if (TWinControl* found = c->FindControlOf(wnd))
            return found;
    return nullptr;
}

void TWinControl::CreateParams(TCreateParams& p) {
    p.style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP;
    p.x = FLeft;
    p.y = FTop;
    p.width = FWidth;
    p.height = FHeight;
    p.parent = FParent ? FParent->Handle() : nullptr;
}

void TWinControl::CreateWnd() {
    TCreateParams p;
    CreateParams(p);
    // The tab order doubles as the child window's id, moved up by one: the default -1 gives 0 and
    // tab order 0 gives 1. The last argument reaches the window procedure with WM_NCCREATE.
    HWND h = CreateWindowExW(p.exStyle, winapi::as_wcstr(p.className), winapi::as_wcstr(FText),
                             p.style, p.x, p.y, p.width, p.height, p.parent,
                             reinterpret_cast<HMENU>(static_cast<uintptr_t>(FTabOrder + 1)),
                             GetModuleHandleW(nullptr), static_cast<TWinControl*>(this));
    if (!h)
        throw EOutOfResources(u"Error creating window of " + Name());
    FHandle = h;
    if (p.style & WS_CHILD) // a form's own procedure binds its window itself
        SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // With FHandle set, Text reads from the window, so the field's copy is dropped and its memory
    // given back.
    FText.clear();
    FText.shrink_to_fit();
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(EffectiveFont().Handle()), 0);
    InitWnd();
    // Children in tab order, which is also their order on the screen.
    std::vector<TWinControl*> children = FControls;
    // A copy is sorted, so FControls keeps its own order. The stable sort leaves children of equal
    // tab order as they were added; 2, -1, 0 becomes -1, 0, 2.
    std::stable_sort(children.begin(), children.end(),
                     [](auto* a, auto* b) { return a->FTabOrder < b->FTabOrder; });
    RECT client;
    GetClientRect(h, &client);
    for (TWinControl* c : children) {
        // Aligned before its window is made, so that the window starts with the aligned bounds.
        c->ApplyAlign(client.right, client.bottom);
        c->Handle();
    }
}

// With the parent 20 wider, a child at left 10 and width 50 gets width 70 when anchored left and
// right, left 30 when anchored right only, and stays as it is otherwise. Height works the same
// way. Alignment runs last and so overrides the anchors.
void TWinControl::ParentResized(int oldWidth, int oldHeight, int width, int height) {
    int dw = width - oldWidth, dh = height - oldHeight;
    int left = FLeft, top = FTop, w = FWidth, h = FHeight;
    if ((FAnchors & akLeft) && (FAnchors & akRight))
        w += dw;
    else if (FAnchors & akRight)
        left += dw;
    if ((FAnchors & akTop) && (FAnchors & akBottom))
        h += dh;
    else if (FAnchors & akBottom)
        top += dh;
    FLeft = left;
    FTop = top;
    FWidth = std::max(0, w);
    FHeight = std::max(0, h);
    ApplyAlign(width, height);
    if (FHandle)
        MoveWindow(FHandle, FLeft, FTop, FWidth, FHeight, TRUE);
}

// Sets fields only and moves no window. It works from the parent's size alone, not from the
// siblings: alBottom with height 40 in a parent of height 300 gets top 260.
void TWinControl::ApplyAlign(int parentWidth, int parentHeight) {
    switch (FAlign) {
    case alNone:
        return;
    case alTop:
        FLeft = 0;
        FTop = 0;
        FWidth = parentWidth;
        break;
    case alBottom:
        FLeft = 0;
        FTop = parentHeight - FHeight;
        FWidth = parentWidth;
        break;
    case alLeft:
        FLeft = 0;
        FTop = 0;
        FHeight = parentHeight;
        break;
    case alRight:
        FLeft = parentWidth - FWidth;
        FTop = 0;
        FHeight = parentHeight;
        break;
    case alClient:
        FLeft = 0;
        FTop = 0;
        FWidth = parentWidth;
        FHeight = parentHeight;
        break;
    }
}

void TWinControl::ClientResized(int oldWidth, int oldHeight, int width, int height) {
    for (TWinControl* c : FControls)
        c->ParentResized(oldWidth, oldHeight, width, height);
}

namespace {
template <class T> T& As(TComponent& c) {
    return static_cast<T&>(c);
}
// The index is 0 for left, 1 for top, 2 for width and 3 for height. Passing the other three back
// unchanged lets the reader set the bounds one property at a time.
void SetBoundsPart(TComponent& c, int which, int v) {
    auto& w = As<TWinControl>(c);
    int b[4] = {w.Left(), w.Top(), w.Width(), w.Height()};
    b[which] = v;
    w.SetBounds(b[0], b[1], b[2], b[3]);
}
} // namespace

const TClassInfo& TWinControl::StaticClassInfo() {
    static const TPropInfo props[] = {
        {u"Left",
         [](TComponent& c, const TValue& v, TReader& r) { SetBoundsPart(c, 0, r.Integer(v)); }},
        {u"Top",
         [](TComponent& c, const TValue& v, TReader& r) { SetBoundsPart(c, 1, r.Integer(v)); }},
        {u"Width",
         [](TComponent& c, const TValue& v, TReader& r) { SetBoundsPart(c, 2, r.Integer(v)); }},
        {u"Height",
         [](TComponent& c, const TValue& v, TReader& r) { SetBoundsPart(c, 3, r.Integer(v)); }},
        {u"Align",
         [](TComponent& c, const TValue& v, TReader& r) {
             As<TWinControl>(c).SetAlign(static_cast<TAlign>(r.Enum(v, {{u"alNone", alNone},
                                                                        {u"alTop", alTop},
                                                                        {u"alBottom", alBottom},
                                                                        {u"alLeft", alLeft},
                                                                        {u"alRight", alRight},
                                                                        {u"alClient", alClient}})));
         }},
        {u"Anchors",
         [](TComponent& c, const TValue& v, TReader& r) {
             As<TWinControl>(c).SetAnchors(
                 static_cast<TAnchors>(r.Set(v, {{u"akLeft", akLeft},
                                                 {u"akTop", akTop},
                                                 {u"akRight", akRight},
                                                 {u"akBottom", akBottom}})));
         }},
        {u"TabOrder", [](TComponent& c, const TValue& v,
                         TReader& r) { As<TWinControl>(c).SetTabOrder(r.Integer(v)); }},
        {u"ParentFont", [](TComponent& c, const TValue& v,
                           TReader& r) { As<TWinControl>(c).SetParentFont(r.Boolean(v)); }},
        {u"Font.Charset", [](TComponent& c, const TValue& v,
                             TReader& r) { As<TWinControl>(c).Font().SetCharset(r.Charset(v)); }},
        {u"Font.Color", [](TComponent& c, const TValue& v,
                           TReader& r) { As<TWinControl>(c).Font().SetColor(r.Color(v)); }},
        {u"Font.Height", [](TComponent& c, const TValue& v,
                            TReader& r) { As<TWinControl>(c).Font().SetHeight(r.Integer(v)); }},
        {u"Font.Name", [](TComponent& c, const TValue& v,
                          TReader& r) { As<TWinControl>(c).Font().SetName(r.String(v)); }},
        {u"Font.Style",
         [](TComponent& c, const TValue& v, TReader& r) {
             As<TWinControl>(c).Font().SetStyle(r.Set(v, {{u"fsBold", fsBold},
                                                          {u"fsItalic", fsItalic},
                                                          {u"fsUnderline", fsUnderline},
                                                          {u"fsStrikeOut", fsStrikeOut}}));
         }},
    };
    // Static, because derived classes keep its address as their parent and InheritsFrom compares
    // addresses. The null create marks a class that the reader cannot instantiate.
    static const TClassInfo info{u"TWinControl", &TComponent::StaticClassInfo(), props, nullptr};
    return info;
}

} // namespace vcl
