// A form: a top-level window with a caption, a client area that holds its controls, a
// position rule for its first showing and a style that can keep it above other windows.
#pragma once

#include "TWinControl.h"

namespace vcl {

enum TPosition { poDesigned, poScreenCenter, poMainFormCenter };
enum TFormStyle { fsNormal, fsStayOnTop };

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    int ClientWidth() const { return FClientWidth; }
    int ClientHeight() const { return FClientHeight; }
    void SetClientWidth(int v);
    void SetClientHeight(int v);
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition v) { FPosition = v; }
    int32_t Color() const { return FColor; }
    void SetColor(int32_t v) { FColor = v; }
    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int v) { FPixelsPerInch = v; }
    int TextHeight() const { return FTextHeight; }
    void SetTextHeight(int v) { FTextHeight = v; }
    std::u16string Caption() const { return Text(); }
    void SetCaption(std::u16string_view v) { SetText(v); }

    TFormStyle FormStyle() const { return FFormStyle; }
    // Switching the style of an existing window only makes it topmost or ends that state:
    // no move, no size, no activation and no new window.
    void SetFormStyle(TFormStyle v);

    void Show(); // positions the window at its first showing
    void Close();

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;

private:
    static LRESULT CALLBACK FormWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnCommand(WPARAM wParam, LPARAM lParam);
    void OnSize(int width, int height);
    void OnDestroy();
    void PlaceAtFirstShow();

    int FClientWidth = 0;
    int FClientHeight = 0;
    TPosition FPosition = poDesigned;
    int32_t FColor = static_cast<int32_t>(0xFF000000u | COLOR_BTNFACE);
    int FPixelsPerInch = 96;
    int FTextHeight = 13;
    TFormStyle FFormStyle = fsNormal;
    bool FShown = false;
};

} // namespace vcl
