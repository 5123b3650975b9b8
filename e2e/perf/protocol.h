// What the measurer knows of the two reference programs it starts beside SourceCapture: the
// window class each shows, and the client size they share with Form1.
#pragma once

namespace perf {

// e2e_floor.exe: its top-level window, whose one EDIT child takes the copied text.
inline constexpr wchar_t kFloorWindowClass[] = L"SourceCapturePerfFloor";
// e2e_minimal.exe: its one window.
inline constexpr wchar_t kMinimalWindowClass[] = L"SourceCapturePerfMinimal";

// Form1's client area and Memo1's place in it, so that the floor's edit control wraps the
// text at the same width.
inline constexpr int kClientWidth = 1212;
inline constexpr int kClientHeight = 580;
inline constexpr int kEditTop = 39;

} // namespace perf
