// A read-only view of a tab's text: a child window that paints only the lines on screen, so
// that opening a tab is quick at any size (an edit control under Wine takes seconds per
// megabyte). The selection is all or nothing, which is all that Ctrl+A and Ctrl+C need.
#pragma once

#include "../common/Handles.h"

#include <string_view>
#include <vector>

namespace standin {

class TextView {
public:
    // Once per process, before the first view is made; false when the class cannot be made.
    static bool Register(HINSTANCE instance);

    // The text must outlive the view; the view never copies it.
    explicit TextView(std::wstring_view text);
    TextView(const TextView&) = delete;
    TextView& operator=(const TextView&) = delete;
    ~TextView();

    // Makes the (hidden) child window over area of parent; false when it cannot be made.
    bool Create(HWND parent, HINSTANCE instance, const RECT& area, HFONT font);
    HWND Window() const { return window_.get(); }

    size_t Length() const { return text_.size(); }
    void SelectAll();
    // The selected text, exactly as given; empty when nothing is selected.
    std::wstring_view Selection() const { return selected_ ? text_ : std::wstring_view(); }

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnPaint();
    void OnSize();
    void OnVScroll(WORD request);
    void OnMouseWheel(short delta);
    void OnKeyDown(WPARAM vk);
    void OnLButtonDown();

    void MeasureFont();
    int PageLines() const;
    void ScrollTo(ptrdiff_t line);
    void UpdateScrollBar() const;
    std::wstring_view LineAt(size_t index) const;

    std::wstring_view text_;
    std::vector<size_t> lineStarts_;
    bool selected_ = false;
    size_t topLine_ = 0;
    HFONT font_ = nullptr; // the browser's, shared by its views
    int lineHeight_ = 16;
    int charWidth_ = 8;
    e2e::UniqueWindow window_;
};

} // namespace standin
