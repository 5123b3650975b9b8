/*
 * Holds the font's attributes and caches the GDI font made from them. Setters for name, height,
 * charset and style drop the cached handle, so a handle obtained earlier is invalid after them and
 * must be fetched again through Handle.
 */
#include "TFont.h"

namespace vcl {

TFont::~TFont() {
    Release();
}

void TFont::Release() {
    if (FHandle)
        DeleteObject(FHandle);
    FHandle = nullptr;
}

void TFont::SetName(std::u16string v) {
    FName = std::move(v);
    Release();
}

void TFont::SetHeight(int v) {
    FHeight = v;
    Release();
}

void TFont::SetCharset(int v) {
    FCharset = v;
    Release();
}

void TFont::SetStyle(uint32_t v) {
    FStyle = v;
    Release();
}

HFONT TFont::Handle() {
    // A failed creation leaves null here, so the next call tries again.
    if (!FHandle)
        FHandle = CreateFontW(FHeight, 0, 0, 0, (FStyle & fsBold) ? 700 : FW_NORMAL,
                              (FStyle & fsItalic) != 0, (FStyle & fsUnderline) != 0,
                              (FStyle & fsStrikeOut) != 0, static_cast<DWORD>(FCharset),
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                              DEFAULT_PITCH | FF_DONTCARE, winapi::as_wcstr(FName));
    return FHandle;
}

} // namespace vcl
