// A control with a window of its own: bounds, alignment and anchors within its parent, a font,
// a text, and the window made when it is first needed (the parent's first).
#pragma once

#include "TComponent.h"
#include "TFont.h"
#include "winapi/winapi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vcl {

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAnchorKind : uint8_t { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = uint8_t;

class TWinControl : public TComponent {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    TWinControl* Parent() const { return FParent; }
    void SetParent(TWinControl* parent);
    void SetParentComponent(TComponent* parent) override;
    const std::vector<TWinControl*>& Controls() const { return FControls; }

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    virtual void SetBounds(int left, int top, int width, int height);
    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign v);
    TAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TAnchors v) { FAnchors = v; }
    int TabOrder() const { return FTabOrder; }
    void SetTabOrder(int v) { FTabOrder = v; }

    TFont& Font() { return FFont; }
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool v) { FParentFont = v; }
    TFont& EffectiveFont(); // the parent's font when ParentFont is set

    // The window's text (a caption, or a text box's contents).
    std::u16string Text() const;
    void SetText(std::u16string_view text);

    HWND Handle(); // makes the window when there is none yet
    bool HandleAllocated() const { return FHandle != nullptr; }
    // The control whose window this is, among this control and its children.
    TWinControl* FindControlOf(HWND wnd);

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

protected:
    struct TCreateParams {
        std::u16string className;
        DWORD style = 0;
        DWORD exStyle = 0;
        int x = 0, y = 0, width = 0, height = 0;
        HWND parent = nullptr;
    };
    virtual void CreateParams(TCreateParams& params);
    virtual void CreateWnd();
    // Called once the window exists, before the children's windows are made.
    virtual void InitWnd() {}
    // A notification (WM_COMMAND) from this control's own window.
    virtual void Notify(WORD /*code*/) {}
    // The parent's client area changed size: anchors, then alignment.
    void ParentResized(int oldWidth, int oldHeight, int width, int height);
    void ApplyAlign(int parentWidth, int parentHeight);
    void ClientResized(int oldWidth, int oldHeight, int width, int height);
    // The window is gone, and with it the children's windows.
    void HandleDestroyed();
    void DestroyHandle();

    HWND FHandle = nullptr;
    std::u16string FText; // the text while there is no window

private:
    friend class TForm;
    TWinControl* FParent = nullptr;
    std::vector<TWinControl*> FControls;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    TAlign FAlign = alNone;
    TAnchors FAnchors = akLeft | akTop;
    int FTabOrder = -1;
    TFont FFont;
    bool FParentFont = true;
};

} // namespace vcl
