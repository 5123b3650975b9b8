// A font as controls use it; the GDI font is made on first use and deleted with the object.
#pragma once

#include "TObject.h"
#include "winapi/winapi.h"

#include <cstdint>
#include <string>

namespace vcl {

enum TFontStyle : uint32_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

class TFont : public TObject {
public:
    ~TFont() override;

    const std::u16string& Name() const { return FName; }
    int Height() const { return FHeight; }
    int Charset() const { return FCharset; }
    int32_t Color() const { return FColor; }
    uint32_t Style() const { return FStyle; }
    void SetName(std::u16string v);
    void SetHeight(int v);
    void SetCharset(int v);
    void SetColor(int32_t v) { FColor = v; }
    void SetStyle(uint32_t v);

    HFONT Handle(); // made on first use

private:
    void Release();
    std::u16string FName = u"Tahoma";
    int FHeight = -11;
    int FCharset = DEFAULT_CHARSET;
    int32_t FColor = static_cast<int32_t>(0xFF000000u | COLOR_WINDOWTEXT);
    uint32_t FStyle = 0;
    HFONT FHandle = nullptr;
};

} // namespace vcl
