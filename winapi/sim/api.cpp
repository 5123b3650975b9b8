// The Win32 calls of winapi.h, acting on the simulated desktop.
#include "desktop.h"
#include "utf8.h"
#include "winapi/text.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>

using sim::Desktop;
using sim::desktop;
using sim::Window;

namespace {

constexpr DWORD kErrorInvalidHandle = 6;
constexpr DWORD kErrorInsufficientBuffer = 122;
constexpr DWORD kErrorClassDoesNotExist = 1411;

// A null pointer becomes an empty string, so callers need no check of their own: WM_SETTEXT with a
// null lParam, for one, clears the text.
std::u16string Str(LPCWSTR s) {
    return s ? std::u16string(s) : std::u16string();
}

using winapi::SameTextAscii;

// Frame of a window of the given styles around its client area, Windows 10's metrics.
RECT Frame(DWORD style, DWORD exStyle) {
    RECT f{0, 0, 0, 0};
    // The second test is reached only without WS_THICKFRAME, so in effect it asks for WS_BORDER
    // alone.
    int border = (style & WS_THICKFRAME) ? 8 : (style & (WS_BORDER | WS_THICKFRAME)) ? 1 : 0;
    // WS_CAPTION is two bits, one of them WS_BORDER. The whole mask has to match, or a window with
    // just a thin border would count as having a title bar.
    if ((style & WS_CAPTION) == WS_CAPTION && !(style & WS_THICKFRAME))
        border = 3;
    f = {border, border, border, border};
    // The title bar adds to the top edge only. A caption with WS_THICKFRAME gives 8 at the sides
    // and bottom and 31 on top; a caption without it gives 3 and 26.
    if ((style & WS_CAPTION) == WS_CAPTION)
        f.top += 23;
    if (exStyle & WS_EX_CLIENTEDGE) {
        f.left += 2;
        f.top += 2;
        f.right += 2;
        f.bottom += 2;
    }
    return f;
}

// The client area's width and height, packed as WM_SIZE carries them in lParam. Each is held at 0
// or more, because the packing keeps 16 bits and a negative size would come out as a huge one. A
// window of 800 x 600 with caption and thick frame has a client area of 784 x 561.
LPARAM ClientSize(const Window& w) {
    RECT f = Frame(w.style, w.exStyle);
    LONG cw = std::max<LONG>(0, w.rect.right - w.rect.left - f.left - f.right);
    LONG ch = std::max<LONG>(0, w.rect.bottom - w.rect.top - f.top - f.bottom);
    return MAKELPARAM(cw, ch);
}

// A global handle is simply the address of its block, and the cast checks nothing. The pointer
// that LoadResource returns is resource data, not a block, and must not be passed to the Global
// functions that come through here.
sim::GlobalBlock* Block(HGLOBAL h) {
    return static_cast<sim::GlobalBlock*>(h);
}

// A click is turned at once into WM_COMMAND for the parent, with the button's id and BN_CLICKED,
// and the parent's answer is the result. The parent's handler may destroy the button, so nothing
// reads `w` after the send.
LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == BM_CLICK) {
        Window& w = desktop().Get(h);
        return SendMessageW(w.parent, WM_COMMAND, MAKEWPARAM(w.id, BN_CLICKED),
                            reinterpret_cast<LPARAM>(h));
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window& w = desktop().Get(h);
    switch (msg) {
    // The limit is recorded and reported back, but WM_SETTEXT does not apply it: what refuses a
    // text there is editCapacity.
    case EM_LIMITTEXT:
        // 0 asks for the largest limit the control has.
        w.editLimit = wParam ? wParam : ((w.style & ES_MULTILINE) ? SIZE_MAX : 0x7FFFFFFE);
        return 0;
    case EM_GETLIMITTEXT:
        return static_cast<LRESULT>(w.editLimit);
    case WM_SETTEXT: {
        // Counted before the capacity check, so a refused text counts as well.
        ++w.setTextCount;
        std::u16string text = Str(reinterpret_cast<LPCWSTR>(lParam));
        if (text.size() > desktop().editCapacity)
            return FALSE; // the control could not allocate the text
        w.text = std::move(text);
        // The old offsets could lie past the end of the new text, and WM_COPY's substr throws on a
        // start beyond the end.
        w.selStart = w.selEnd = 0;
        return TRUE;
    }
    case EM_SETSEL: {
        // -1 as the end (or a start past it) stands for the end of the text.
        auto at = [&w](LPARAM v) {
            return v < 0 ? w.text.size() : std::min(static_cast<size_t>(v), w.text.size());
        };
        // Going through int makes a 32-bit -1 that was widened without its sign (0xFFFFFFFF)
        // negative again, so that it still means the end of the text.
        size_t a = at(static_cast<LPARAM>(static_cast<int>(wParam)));
        size_t b = at(static_cast<LPARAM>(static_cast<int>(lParam)));
        // Start and end may come in either order. In "hello", 4 and 1 select offsets 1 to 4, and 0
        // and -1 select 0 to 5. WM_COPY relies on the start not lying after the end.
        w.selStart = std::min(a, b);
        w.selEnd = std::max(a, b);
        return 0;
    }
    case WM_COPY: {
        // As the control does: the selection goes onto the clipboard in the control's name,
        // rendered at once; an empty selection copies nothing.
        if (w.selEnd <= w.selStart)
            return 0;
        // CF_UNICODETEXT ends with a null character, so one is added and counted in the size:
        // three characters selected make a block of 8 bytes.
        std::u16string part = w.text.substr(w.selStart, w.selEnd - w.selStart) + u'\0';
        if (!OpenClipboard(h))
            return 0;
        // Emptying has to come between opening and setting: in Win32 it is this call that makes
        // the window that opened the clipboard its owner.
        EmptyClipboard();
        // The new block passes to the clipboard with this call, so it is not freed here.
        SetClipboardData(CF_UNICODETEXT,
                         desktop().NewGlobal(part.data(), part.size() * sizeof(char16_t)));
        CloseClipboard();
        return 0;
    }
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

// A control class that can be used without being registered first.
struct BuiltinClass {
    const char16_t* name;
    WNDPROC proc;
};
const BuiltinClass kBuiltinClasses[] = {{u"BUTTON", ButtonProc}, {u"EDIT", EditProc}};

// Finds the window procedure for a class given by name or by atom, or null when there is no such
// class. Names compare without regard to ASCII case.
WNDPROC ClassProc(LPCWSTR name) {
    Desktop& d = desktop();
    if (IS_INTRESOURCE(name)) {
        size_t atom = reinterpret_cast<ULONG_PTR>(name);
        // An atom is the 1-based position in `classes`, as RegisterClassExW hands it out. The atom
        // of an unregistered class still falls within the range but yields the null procedure left
        // there.
        return atom >= 1 && atom <= d.classes.size() ? d.classes[atom - 1].wc.lpfnWndProc : nullptr;
    }
    std::u16string n = Str(name);
    // Registered classes are searched before the built-in ones, so a program that registers its
    // own "EDIT" gets that one.
    for (auto& c : d.classes)
        if (SameTextAscii(c.name, n))
            return c.wc.lpfnWndProc;
    for (auto& b : kBuiltinClasses)
        if (SameTextAscii(b.name, n))
            return b.proc;
    return nullptr;
}

// Climbs from a window through its parents to the first one without WS_CHILD, which may be the
// window itself. Null when the handle is unknown or the chain ends before such a window is found.
HWND TopLevelOf(HWND h) {
    Desktop& d = desktop();
    for (Window* w = d.Find(h); w; w = d.Find(w->parent))
        if (!(w->style & WS_CHILD))
            return w->handle;
    return nullptr;
}

// Sends WM_SIZE when the width or height differs from `before`; a pure move, say from {0, 0, 100,
// 50} to {10, 10, 110, 60}, sends nothing. Callers do this last, because the window's handler may
// do anything in answer, even destroy the window.
void SendSizeIfChanged(Window& w, const RECT& before) {
    if (before.right - before.left != w.rect.right - w.rect.left ||
        before.bottom - before.top != w.rect.bottom - w.rect.top)
        desktop().Send(w.handle, WM_SIZE, 0, ClientSize(w));
}

} // namespace

// --- keyboard and input ----------------------------------------------------------------------

HKL WINAPI GetKeyboardLayout(DWORD) {
    // One layout serves every thread, so the thread id is ignored.
    return desktop().layout;
}

SHORT WINAPI VkKeyScanExW(WCHAR ch, HKL hkl) {
    return desktop().VkKeyScan(ch, hkl);
}

UINT WINAPI MapVirtualKeyW(UINT code, UINT type) {
    // Just the mapping from virtual key to scan code is modelled; other kinds give 0, the API's
    // value for no translation.
    return type == MAPVK_VK_TO_VSC ? desktop().ScanCode(code, desktop().layout) : 0;
}

namespace {

// One key event into the input stream: journaled, then routed to the window in front.
void InputKey(Desktop& d, BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extra) {
    // Journaled before it is routed, so whatever routing the key sets off comes after the key in
    // the journal.
    d.journal.push_back(sim::Call::KeyEvent(vk, scan, flags, extra));
    d.RouteKey(vk, scan, flags);
}

// A call that puts input in takes in what other programs sent us meanwhile, at its end.
void InputDone(Desktop& d) {
    // Input put in while another program is the current one leaves our thread's sent messages
    // waiting.
    if (d.sentDuringInput && d.currentPid == sim::kOurPid)
        d.TakeInSent();
}

} // namespace

void WINAPI keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extra) {
    Desktop& d = desktop();
    InputKey(d, vk, scan, flags, extra);
    InputDone(d);
}

UINT WINAPI SendInput(UINT n, LPINPUT inputs, int size) {
    Desktop& d = desktop();
    // A wrong structure size or a null array refuses the whole batch before any event goes in. A
    // count of 0 is accepted with a null array and returns 0 without setting an error.
    if (size != static_cast<int>(sizeof(INPUT)) || (n > 0 && !inputs)) {
        d.lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    // The events go into the input stream one after the other, with nothing between them:
    // whatever our thread takes in meanwhile comes after the last.
    for (UINT i = 0; i < n; ++i) {
        // Other kinds of event are passed over, yet they still count in the returned number.
        if (inputs[i].type != INPUT_KEYBOARD)
            continue;
        const KEYBDINPUT& k = inputs[i].ki;
        InputKey(d, static_cast<BYTE>(k.wVk), static_cast<BYTE>(k.wScan), k.dwFlags, k.dwExtraInfo);
    }
    InputDone(d);
    return n;
}

BOOL WINAPI SetForegroundWindow(HWND h) {
    Desktop& d = desktop();
    // The request is journaled whether or not it is granted, and with the handle as the caller
    // gave it rather than the top-level window found from it.
    d.journal.push_back(sim::Call::SetForeground(h));
    HWND top = TopLevelOf(h);
    return top && d.RequestForeground(top) ? TRUE : FALSE;
}

HWND WINAPI GetForegroundWindow() {
    // No window is in front while a switch is on its way.
    Desktop& d = desktop();
    return d.foregroundPending ? nullptr : d.foreground;
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int wideCount,
                               char* out, int outSize, const char*, BOOL* usedDefaultChar) {
    Desktop& d = desktop();
    // With CP_UTF8, Windows requires the default-character arguments to be null. Here a non-null
    // usedDefaultChar is refused, while the default character itself is ignored.
    if (codePage != CP_UTF8 || flags != 0 || !wide || wideCount == 0 || wideCount < -1 ||
        outSize < 0 || (outSize > 0 && !out) || usedDefaultChar) {
        d.lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    // A count of -1 takes the text up to and including its terminator, so the terminator is
    // converted and counted too: "aé" then gives 4 bytes, 1 + 2 + 1. With an explicit count no
    // terminator is added.
    const size_t n = wideCount == -1 ? std::char_traits<char16_t>::length(wide) + 1
                                     : static_cast<size_t>(wideCount);
    const std::string utf8 = sim::Utf8Of(std::u16string_view(wide, n));
    // An output size of 0 asks for the length needed. The usual use is two calls, one to measure
    // and one to convert.
    if (outSize == 0)
        return static_cast<int>(utf8.size());
    // A buffer that is too small gets nothing at all, not the part that would fit.
    if (utf8.size() > static_cast<size_t>(outSize)) {
        d.lastError = ERROR_INSUFFICIENT_BUFFER;
        return 0;
    }
    std::copy(utf8.begin(), utf8.end(), out);
    return static_cast<int>(utf8.size());
}

HWND WINAPI GetDesktopWindow() {
    return sim::H(Desktop::kDesktopHandle);
}

// --- windows -------------------------------------------------------------------------------

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc) {
    Desktop& d = desktop();
    std::u16string name = Str(wc->lpszClassName);
    // An entry without a procedure is an unregistered class, so its name may be registered anew.
    for (auto& c : d.classes)
        if (SameTextAscii(c.name, name) && c.wc.lpfnWndProc)
            return 0; // already registered
    // Entries are only ever added at the end, and the atom is the new size: the third class
    // registered gets atom 3 and stays at index 2, where ClassProc looks for it.
    d.classes.push_back({name, *wc});
    // The caller's name need not outlive this call, so the pointer is dropped and the copy beside
    // it serves. GetClassInfoExW therefore gives back a null class name.
    d.classes.back().wc.lpszClassName = nullptr;
    return static_cast<ATOM>(d.classes.size());
}

BOOL WINAPI UnregisterClassW(LPCWSTR name, HINSTANCE) {
    Desktop& d = desktop();
    std::u16string n = Str(name);
    for (auto& c : d.classes)
        if (SameTextAscii(c.name, n) && c.wc.lpfnWndProc) {
            // Existing windows took their own copy of the procedure when they were created, so
            // they go on working.
            c.wc.lpfnWndProc = nullptr; // keeps the atoms of later classes stable
            c.name.clear();
            return TRUE;
        }
    return FALSE;
}

BOOL WINAPI GetClassInfoExW(HINSTANCE, LPCWSTR name, WNDCLASSEXW* wc) {
    Desktop& d = desktop();
    std::u16string n = Str(name);
    // Searches the registered classes alone: asking for the built-in "BUTTON" or "EDIT" gives
    // FALSE unless a program registered that name itself.
    for (auto& c : d.classes)
        if (SameTextAscii(c.name, n) && c.wc.lpfnWndProc) {
            *wc = c.wc;
            return TRUE;
        }
    return FALSE;
}

HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    Desktop& d = desktop();
    // The class is checked before the simulated failures are counted, so creating a window of an
    // unknown class does not use one of them up.
    WNDPROC proc = ClassProc(className);
    if (!proc) {
        d.lastError = kErrorClassDoesNotExist;
        return nullptr;
    }
    // A countdown of simulated failures: with 2 set, the next two creations fail and the third
    // goes through.
    if (d.failWindowCreations > 0) {
        --d.failWindowCreations;
        d.lastError = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    auto w = std::make_unique<Window>();
    w->handle = d.NewHandle();
    w->pid = d.currentPid;
    // Another program's thread id is its process id plus 1. The snapshot and OpenThread count on
    // the same rule, so a change here has to be made there too.
    w->tid = d.currentPid == sim::kOurPid ? sim::kOurTid : d.currentPid + 1;
    w->className = IS_INTRESOURCE(className) ? u"#atom" : Str(className);
    w->proc = proc;
    w->style = style;
    w->exStyle = exStyle;
    w->text = Str(windowName);
    bool child = style & WS_CHILD;
    if (child) {
        // For a child window the menu argument carries the control's id, which ButtonProc later
        // sends in WM_COMMAND.
        w->parent = parent;
        w->id = reinterpret_cast<LONG_PTR>(menu);
    } else {
        // An owner is a top-level window: given a child control as the parent, the new window is
        // owned by the top-level window that contains it.
        w->owner = TopLevelOf(parent);
        // CW_USEDEFAULT in x decides for both coordinates and whatever y holds is replaced; width
        // does the same for height.
        if (x == CW_USEDEFAULT) {
            x = 100;
            y = 100;
        }
        if (width == CW_USEDEFAULT) {
            width = 800;
            height = 600;
        }
    }
    w->rect = {x, y, x + width, y + height};
    // The handle is read out here because `w` is empty after the move into the map.
    HWND h = w->handle;
    // The window has to be in the map before the first message goes out: DefWindowProcW looks it
    // up by handle and answers 0 to WM_NCCREATE when it finds nothing, which would end the
    // creation.
    d.windows[reinterpret_cast<uintptr_t>(h)] = std::move(w);
    // Child windows are not put in the z-order, the list that EnumWindows walks.
    if (!child)
        d.PlaceOnTop(h);

    // The fields follow the order of CREATESTRUCTW, which has height before width and y before x.
    // Position and size are the ones after CW_USEDEFAULT was replaced.
    CREATESTRUCTW cs{
        param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    // A window refuses its own creation by answering 0 to WM_NCCREATE or -1 to WM_CREATE; after
    // the first refusal WM_CREATE is not sent. DestroyWindow then sends WM_DESTROY and
    // WM_NCDESTROY, so a window procedure must cope with those after a creation that stopped half
    // way.
    if (!d.Send(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        d.Send(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    return h;
}

BOOL WINAPI DestroyWindow(HWND h) {
    Desktop& d = desktop();
    if (!d.Find(h)) {
        d.lastError = ERROR_INVALID_WINDOW_HANDLE;
        return FALSE;
    }
    // WM_DESTROY goes out while the window and its children still exist, so the handler can still
    // read from its controls.
    d.Send(h, WM_DESTROY, 0, 0);
    // The handles are gathered first, since each nested DestroyWindow takes entries out of the map
    // that this loop walks. Owned windows go along with the children.
    std::vector<HWND> children;
    for (auto& [v, w] : d.windows)
        if (w->parent == h || w->owner == h)
            children.push_back(w->handle);
    // One of these may already be gone, destroyed by a handler of an earlier one; the call then
    // just returns FALSE.
    for (HWND c : children)
        DestroyWindow(c);
    // Sent after the children are gone and before the window leaves the map, so its procedure can
    // free per-window data here.
    d.Send(h, WM_NCDESTROY, 0, 0);
    // Messages still queued for the window are dropped, so that our message loop does not dispatch
    // to a handle that no longer exists.
    std::erase_if(d.posted, [h](const Desktop::Pending& p) { return p.hwnd == h; });
    d.Remove(h);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND h) {
    return desktop().Find(h) != nullptr;
}

LRESULT WINAPI DefWindowProcW(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = desktop().Find(h);
    // A handler may have destroyed the window before passing the message on, so an unknown handle
    // is answered with 0.
    if (!w)
        return 0;
    switch (msg) {
    // Without TRUE here, CreateWindowExW would destroy every window whose procedure leaves this
    // message to the default.
    case WM_NCCREATE:
        return TRUE;
    case WM_SETTEXT:
        w->text = Str(reinterpret_cast<LPCWSTR>(lParam));
        return TRUE;
    case WM_GETTEXT: {
        // wParam is the buffer's size with the terminator. At 0 there is no room even for that,
        // and wParam - 1 below would wrap round to a huge count.
        if (wParam == 0)
            return 0;
        std::u16string text = w->Text();
        // A buffer of 4 for "hello" receives "hel" and the terminator, and the answer is 3.
        size_t n = std::min<size_t>(text.size(), wParam - 1);
        auto* out = reinterpret_cast<WCHAR*>(lParam);
        std::memcpy(out, text.data(), n * sizeof(WCHAR));
        out[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->Text().size());
    case WM_SETFONT:
        w->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(w->font);
    // `w` is no longer valid after DestroyWindow, so the case returns straight away.
    case WM_CLOSE:
        DestroyWindow(h);
        return 0;
    }
    return 0;
}

LRESULT WINAPI CallWindowProcW(WNDPROC proc, HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Calls the given procedure directly, not the window's current one. A subclass passes on
    // messages this way to the procedure that SetWindowLongPtrW returned; going through
    // SendMessageW would lead back to the subclass itself.
    return proc(h, msg, wParam, lParam);
}

LRESULT WINAPI SendMessageW(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    return desktop().Send(h, msg, wParam, lParam);
}

LRESULT WINAPI SendMessageTimeoutW(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                                   UINT timeout, PDWORD_PTR result) {
    Desktop& d = desktop();
    Window* w = d.Find(h);
    if (!w) {
        d.lastError = ERROR_INVALID_WINDOW_HANDLE;
        return 0;
    }
    // Being hung matters only across programs; a call to a window of the caller's own process goes
    // straight to Send.
    if (w->hung && w->pid != d.currentPid) {
        // A hung receiver answers nothing. SMTO_ABORTIFHUNG gives up at once only on a window
        // that has hung for kHungAfter (Windows and Wine alike); otherwise the call waits
        // until it answers again or the timeout ends, our thread taking in sent messages
        // meanwhile unless SMTO_BLOCK.
        bool counted = (flags & SMTO_ABORTIFHUNG) && d.now - w->hung.since() >= d.kHungAfter;
        // The wait ends when the window answers again or no longer exists; the checks below tell
        // the two apart. If SMTO_ABORTIFHUNG applies there is no wait at all, and the call fails
        // as timed out.
        bool answered = !counted && d.WaitUntil([&d, h] { return !d.Find(h) || !d.Find(h)->hung; },
                                                timeout, !(flags & SMTO_BLOCK));
        // Looked up again because handlers may have run during the wait and destroyed the window,
        // which would leave the old pointer dangling.
        w = d.Find(h);
        if (answered && !w) {
            d.lastError = ERROR_INVALID_WINDOW_HANDLE;
            return 0;
        }
        if (!answered) {
            d.lastError = ERROR_TIMEOUT;
            return 0;
        }
    }
    LRESULT r = d.Send(h, msg, wParam, lParam);
    if (result)
        *result = static_cast<DWORD_PTR>(r);
    // Success means that the message was delivered. The receiver's own answer, 0 included, is
    // found only through `result`.
    return 1;
}

BOOL WINAPI PostMessageW(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Desktop& d = desktop();
    Window* w = d.Find(h);
    if (!w) {
        d.lastError = ERROR_INVALID_WINDOW_HANDLE;
        return FALSE;
    }
    // Each thread takes its own in when it next takes in messages: ours in our message loop,
    // other programs' when the clock moves.
    (w->pid == sim::kOurPid ? d.posted : d.postedToOthers).push_back({h, msg, wParam, lParam});
    return TRUE;
}

void WINAPI PostQuitMessage(int code) {
    // Sets a flag and a code and queues nothing in `posted`.
    desktop().quitPosted = true;
    desktop().quitCode = code;
}

BOOL WINAPI GetMessageW(LPMSG m, HWND h, UINT min, UINT max) {
    // With nothing to take in, our thread waits: the user acts (onIdle), else the clock moves
    // to the next thing due. Only PostQuitMessage ends a message loop.
    Desktop& d = desktop();
    // The window and message range that TakeMessage is asked to keep to, the same on every turn of
    // the loop.
    const Desktop::Filter filter{h, min, max};
    bool userAsked = false;
    int standing = 0; // waits in a row that moved nothing
    for (;;) {
        // The count of sent messages handled so far. If it has moved although TakeMessage returned
        // nothing, handlers ran and may have posted something, so the loop looks again before it
        // counts as idle.
        uint64_t sent = d.SentTakenIn();
        if (d.TakeMessage(m, true, true, filter))
            return m->message != WM_QUIT;
        if (d.SentTakenIn() != sent) {
            userAsked = false; // sent messages were handled: idle again afterwards
            continue;
        }
        // The user acts once per idle spell. Without userAsked, an onIdle that does nothing would
        // be called for ever and the clock would not get its turn.
        if (d.onIdle && !userAsked) {
            userAsked = true;
            // Called through a copy, because the callback may replace or clear onIdle, which would
            // destroy the function while it runs.
            std::function<void()> idle = d.onIdle;
            idle();
            continue;
        }
        // Once the clock has had its turn, the user may be asked again.
        userAsked = false;
        DWORD before = d.now;
        size_t events = d.EventsPending();
        // WaitForNextDue has to run before the comparison with the values saved above. A wait that
        // moves neither the clock nor the number of events adds one to `standing`; the 1001st such
        // wait throws, so that a stuck program ends in an error and not in an endless loop.
        if (!d.WaitForNextDue() ||
            (d.now == before && d.EventsPending() == events && ++standing > 1000))
            throw std::logic_error("simulated desktop: GetMessageW would wait for ever: nothing "
                                   "is due and the user does nothing (Desktop::onIdle)");
        if (d.now != before)
            standing = 0;
    }
}

BOOL WINAPI PeekMessageW(LPMSG m, HWND h, UINT min, UINT max, UINT remove) {
    return desktop().TakeMessage(m, remove & PM_REMOVE, true, {h, min, max});
}

BOOL WINAPI TranslateMessage(const MSG*) {
    // No character messages are made from key messages here, and FALSE says so.
    return FALSE;
}

LRESULT WINAPI DispatchMessageW(const MSG* m) {
    if (m->message == WM_TIMER && m->lParam) {
        // A timer made with a procedure calls it instead of the window procedure.
        reinterpret_cast<TIMERPROC>(m->lParam)(m->hwnd, WM_TIMER, m->wParam, GetTickCount());
        return 0;
    }
    // A message without a window belongs to the thread and has no procedure to go to, so it is
    // answered with 0.
    return m->hwnd ? desktop().Send(m->hwnd, m->message, m->wParam, m->lParam) : 0;
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND h, int index, LONG_PTR value) {
    Window* w = desktop().Find(h);
    if (!w)
        return 0;
    // An index that is not modelled changes nothing and returns 0.
    LONG_PTR old = 0;
    switch (index) {
    case GWLP_USERDATA:
        old = w->userData;
        w->userData = value;
        break;
    // This is how a window is subclassed: the new procedure gets the messages from now on, and the
    // caller keeps the returned one for CallWindowProcW.
    case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWL_STYLE:
        old = w->style;
        w->style = static_cast<DWORD>(value);
        break;
    case GWL_EXSTYLE:
        old = w->exStyle;
        w->exStyle = static_cast<DWORD>(value);
        break;
    }
    return old;
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND h, int index) {
    Window* w = desktop().Find(h);
    if (!w)
        return 0;
    switch (index) {
    case GWLP_USERDATA:
        return w->userData;
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_STYLE:
        // Styles are 32 bits wide and come back with their sign, as from Windows: in a 64-bit
        // program WS_POPUP (0x80000000) reads as a negative number.
        return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(w->exStyle);
    }
    return 0;
}

LONG WINAPI GetWindowLongW(HWND h, int index) {
    // Keeps the low 32 bits, which suits styles; pointer-sized values have to be read with
    // GetWindowLongPtrW.
    return static_cast<LONG>(GetWindowLongPtrW(h, index));
}

BOOL WINAPI SetWindowPos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags) {
    Desktop& d = desktop();
    // Journaled before the window is looked up, so calls on a handle that no longer exists show up
    // too.
    d.journal.push_back(sim::Call::Pos(h, after, flags));
    Window* w = d.Find(h);
    if (!w)
        return FALSE;
    // Children have no place in the z-order, so for them `after` is ignored.
    if (!(flags & SWP_NOZORDER) && !(w->style & WS_CHILD)) {
        if (after == HWND_TOPMOST)
            w->exStyle |= WS_EX_TOPMOST;
        else if (after == HWND_NOTOPMOST)
            w->exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
        if (after == HWND_BOTTOM)
            d.PlaceAtBottom(h);
        else
            d.PlaceOnTop(h);
    }
    // A copy, since the rectangle is changed in place below and SendSizeIfChanged needs the old
    // size.
    RECT before = w->rect;
    if (!(flags & SWP_NOMOVE)) {
        // Right and bottom shift by the distance moved while left and top still hold the old
        // position; setting those first would make the distance 0 and change the size. Moving {10,
        // 10, 110, 60} to x = 30 puts right at 130.
        w->rect.right += x - w->rect.left;
        w->rect.bottom += y - w->rect.top;
        w->rect.left = x;
        w->rect.top = y;
    }
    // Comes after the move, so the new size is measured from the new corner.
    if (!(flags & SWP_NOSIZE)) {
        w->rect.right = w->rect.left + cx;
        w->rect.bottom = w->rect.top + cy;
    }
    if (!(flags & SWP_NOACTIVATE) && !(w->style & WS_CHILD))
        d.foreground = h;
    SendSizeIfChanged(*w, before);
    return TRUE;
}

BOOL WINAPI MoveWindow(HWND h, int x, int y, int width, int height, BOOL) {
    Window* w = desktop().Find(h);
    if (!w)
        return FALSE;
    RECT before = w->rect;
    // Unlike SetWindowPos, this leaves no journal entry and touches neither the z-order nor the
    // foreground.
    w->rect = {x, y, x + width, y + height};
    SendSizeIfChanged(*w, before);
    return TRUE;
}

BOOL WINAPI ShowWindow(HWND h, int cmd) {
    Desktop& d = desktop();
    Window* w = d.Find(h);
    if (!w)
        return FALSE;
    // The result tells whether the window was visible before, not whether the call worked; FALSE
    // can mean either a hidden window or an unknown one.
    BOOL was = (w->style & WS_VISIBLE) != 0;
    if (cmd == SW_HIDE) {
        w->style &= ~static_cast<DWORD>(WS_VISIBLE);
    } else {
        w->style |= WS_VISIBLE;
        if (!(w->style & WS_CHILD)) {
            d.foreground = h;
            d.PlaceOnTop(h);
        }
    }
    return was;
}

BOOL WINAPI UpdateWindow(HWND h) {
    return IsWindow(h);
}

BOOL WINAPI IsWindowVisible(HWND h) {
    Desktop& d = desktop();
    Window* w = d.Find(h);
    // A window counts as visible when it and all its parents have WS_VISIBLE, so a shown control
    // in a hidden dialog is not visible.
    for (; w; w = d.Find(w->parent))
        if (!(w->style & WS_VISIBLE))
            return FALSE;
    // `w` is null here in any case, whether the climb went past the topmost parent or the handle
    // was unknown from the start; the second lookup tells them apart.
    return h && d.Find(h) ? TRUE : FALSE;
}

HWND WINAPI GetWindow(HWND h, UINT cmd) {
    Window* w = desktop().Find(h);
    return w && cmd == GW_OWNER ? w->owner : nullptr;
}

HWND WINAPI GetParent(HWND h) {
    Window* w = desktop().Find(h);
    // A child gives its parent and a top-level window gives its owner, as in Win32.
    return w ? (w->parent ? w->parent : w->owner) : nullptr;
}

HWND WINAPI SetFocus(HWND h) {
    Desktop& d = desktop();
    HWND old = d.focus;
    // An unknown handle leaves the focus where it is; the previous focus is returned either way.
    if (d.Find(h))
        d.focus = h;
    return old;
}

HWND WINAPI GetFocus() {
    return desktop().focus;
}

BOOL WINAPI GetClientRect(HWND h, LPRECT r) {
    Window* w = desktop().Find(h);
    if (!w)
        return FALSE;
    LPARAM s = ClientSize(*w);
    *r = {0, 0, LOWORD(s), HIWORD(s)};
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND h, LPRECT r) {
    Desktop& d = desktop();
    Window* w = d.Find(h);
    if (!w)
        return FALSE;
    *r = w->rect;
    // Children keep parent-client coordinates; the screen position adds the parents' origins.
    for (Window* p = d.Find(w->parent); p; p = d.Find(p->parent)) {
        // Each parent adds its corner and its frame, because child coordinates start at the client
        // area. A child at (10, 10) in a window at (100, 100) with caption and thick frame is on
        // screen at (118, 141).
        RECT f = Frame(p->style, p->exStyle);
        LONG dx = p->rect.left + f.left, dy = p->rect.top + f.top;
        r->left += dx;
        r->right += dx;
        r->top += dy;
        r->bottom += dy;
    }
    return TRUE;
}

BOOL WINAPI AdjustWindowRectEx(LPRECT r, DWORD style, BOOL, DWORD exStyle) {
    // The reverse of ClientSize: with caption and thick frame, the client area {0, 0, 784, 561}
    // grows to {-8, -31, 792, 569}, a window of 800 x 600. Both use Frame, so they stay in step.
    // The menu argument is ignored.
    RECT f = Frame(style, exStyle);
    r->left -= f.left;
    r->top -= f.top;
    r->right += f.right;
    r->bottom += f.bottom;
    return TRUE;
}

BOOL WINAPI SetWindowTextW(HWND h, LPCWSTR s) {
    // The window's own procedure decides: an edit control answers FALSE to a text beyond its
    // capacity, and that becomes the result here.
    return static_cast<BOOL>(SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s)));
}

namespace {
// Another program's window: GetWindowTextW reads the title the system keeps for it and sends
// nothing, so a busy or hung program cannot block the caller.
const Window* ForeignTitleOf(HWND h) {
    const Window* w = desktop().Find(h);
    return w && w->pid != desktop().currentPid ? w : nullptr;
}
} // namespace

int WINAPI GetWindowTextW(HWND h, LPWSTR s, int max) {
    if (const Window* w = ForeignTitleOf(h)) {
        // Checked first, because max - 1 below would wrap round for 0 once it is unsigned.
        if (max <= 0)
            return 0;
        std::u16string text = w->Text();
        size_t n = std::min<size_t>(text.size(), static_cast<size_t>(max) - 1);
        std::copy_n(text.data(), n, s);
        s[n] = 0;
        return static_cast<int>(n);
    }
    if (!desktop().Find(h)) {
        desktop().lastError = ERROR_INVALID_WINDOW_HANDLE;
        // Leaves an empty string, so a caller that ignores the result does not read what was in
        // the buffer before.
        if (max > 0)
            s[0] = 0;
        return 0;
    }
    // A window of the caller's own program is asked by message, so its procedure may answer with
    // something other than the stored title.
    return static_cast<int>(
        SendMessageW(h, WM_GETTEXT, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(s)));
}

int WINAPI GetWindowTextLengthW(HWND h) {
    if (const Window* w = ForeignTitleOf(h))
        return static_cast<int>(w->Text().size());
    return static_cast<int>(SendMessageW(h, WM_GETTEXTLENGTH, 0, 0));
}

BOOL WINAPI EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    // Walks a copy, as the callback may create, destroy or reorder windows. One destroyed on the
    // way is skipped by the lookup below.
    std::vector<HWND> snapshot = desktop().zorder;
    for (HWND h : snapshot)
        if (desktop().Find(h) && !proc(h, lParam))
            return FALSE;
    return TRUE;
}

DWORD WINAPI GetWindowThreadProcessId(HWND h, LPDWORD pid) {
    Window* w = desktop().Find(h);
    if (!w) {
        desktop().lastError = ERROR_INVALID_WINDOW_HANDLE;
        return 0;
    }
    if (pid)
        *pid = w->pid;
    return w->tid;
}

int WINAPI GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN:
        return desktop().screenWidth;
    case SM_CYSCREEN:
        return desktop().screenHeight;
    }
    return 0;
}

BOOL WINAPI SystemParametersInfoW(UINT action, UINT, LPVOID param, UINT) {
    if (action != SPI_GETWORKAREA)
        return FALSE;
    // The taskbar takes its height off the bottom: a screen 1080 high with a taskbar of 40 gives a
    // work area that ends at 1040.
    Desktop& d = desktop();
    *static_cast<RECT*>(param) = {0, 0, d.screenWidth, d.screenHeight - d.taskbarHeight};
    return TRUE;
}

int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    Desktop& d = desktop();
    // The box is on record, with copies of its strings, before onMessageBox runs, so the callback
    // can look at it.
    d.messageBoxes.push_back({owner, Str(text), Str(caption), type});
    if (d.onMessageBox)
        d.onMessageBox();
    // A switch that makes the box swallow the oldest message posted to our thread, if there is
    // one.
    if (d.messageBoxDropsPosted && !d.posted.empty())
        d.posted.pop_front();
    if (d.messageBoxLeavesNothingInFront)
        d.foreground = nullptr;
    // The box returns at once and answers IDOK whatever buttons `type` asked for.
    return IDOK;
}

HCURSOR WINAPI LoadCursorW(HINSTANCE, LPCWSTR) {
    return reinterpret_cast<HCURSOR>(0x10003);
}

HBRUSH WINAPI GetSysColorBrush(int index) {
    return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(0x100000 + index));
}

UINT_PTR WINAPI SetTimer(HWND h, UINT_PTR id, UINT ms, TIMERPROC proc) {
    Desktop& d = desktop();
    // A null window is allowed: the timer then belongs to the thread, and its procedure or the
    // message loop deals with it.
    if (h) {
        Window* w = d.Find(h);
        if (!w) {
            d.lastError = ERROR_INVALID_WINDOW_HANDLE;
            return 0;
        }
        if (w->pid != d.currentPid) {
            d.lastError = ERROR_ACCESS_DENIED; // a timer only for a window of one's own thread
            return 0;
        }
    }
    if (d.currentPid != sim::kOurPid) {
        d.lastError = ERROR_ACCESS_DENIED; // other programs' timers are not modelled
        return 0;
    }
    // Counted down after the checks above, so a call refused for its window or its program does
    // not use up a simulated failure.
    if (d.failTimers > 0) {
        --d.failTimers;
        d.lastError = ERROR_NOT_ENOUGH_MEMORY;
        return 0;
    }
    return d.AddTimer(h, id, ms, proc);
}

BOOL WINAPI KillTimer(HWND h, UINT_PTR id) {
    Desktop& d = desktop();
    // A null window names a timer of the thread, so only a non-null handle has to exist.
    if (h && !d.Find(h)) {
        d.lastError = ERROR_INVALID_WINDOW_HANDLE;
        return FALSE;
    }
    if (!d.RemoveTimer(h, id)) {
        d.lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    return TRUE;
}

// --- clipboard -----------------------------------------------------------------------------

BOOL WINAPI OpenClipboard(HWND h) {
    // The clipboard calls pass on currentPid, which is how one simulated clipboard tells the
    // programs that share it apart.
    return desktop().ClipOpen(desktop().currentPid, h);
}
BOOL WINAPI CloseClipboard() {
    return desktop().ClipClose(desktop().currentPid);
}
BOOL WINAPI EmptyClipboard() {
    return desktop().ClipEmpty(desktop().currentPid);
}
BOOL WINAPI IsClipboardFormatAvailable(UINT format) {
    // Asking for a format may first have to wait while the clipboard's owner is hung; the answer
    // reflects the clipboard after that wait.
    desktop().WaitForHungOwner(desktop().currentPid);
    return desktop().ClipHas(format);
}

HANDLE WINAPI GetClipboardData(UINT format) {
    return desktop().ClipGet(desktop().currentPid, format);
}

HANDLE WINAPI SetClipboardData(UINT format, HANDLE mem) {
    return desktop().ClipSet(desktop().currentPid, format, mem);
}

HWND WINAPI GetClipboardOwner() {
    return desktop().clipOwner;
}

HWND WINAPI SetClipboardViewer(HWND h) {
    // The call is recorded before the chain is changed, whatever ChainJoin then answers.
    desktop().chainCalls.push_back({Desktop::ChainCall::Join, h});
    return desktop().ChainJoin(desktop().currentPid, h);
}

HWND WINAPI GetClipboardViewer() {
    return desktop().clipViewer;
}

BOOL WINAPI ChangeClipboardChain(HWND remove, HWND next) {
    desktop().chainCalls.push_back({Desktop::ChainCall::Leave, remove, next});
    return desktop().ChainLeave(desktop().currentPid, remove, next);
}

DWORD WINAPI GetClipboardSequenceNumber() {
    return desktop().clipSequence;
}

UINT WINAPI RegisterClipboardFormatW(LPCWSTR name) {
    if (!name || !*name) {
        desktop().lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    return desktop().RegisterClipFormat(Str(name));
}

// --- GDI -----------------------------------------------------------------------------------

HFONT WINAPI CreateFontW(int height, int, int, int, int weight, DWORD, DWORD, DWORD, DWORD charset,
                         DWORD, DWORD, DWORD, DWORD, LPCWSTR face) {
    Desktop& d = desktop();
    // Font handles come from a counter that only rises, so a deleted font's handle is not given to
    // a later one.
    uintptr_t h = d.nextFont;
    d.nextFont += 4;
    d.fonts[h] = sim::Font{height, weight, charset, Str(face)};
    return reinterpret_cast<HFONT>(h);
}

BOOL WINAPI DeleteObject(HGDIOBJ h) {
    // Fonts are the objects known here. Deleting one twice, or any other object, gives FALSE.
    return desktop().fonts.erase(reinterpret_cast<uintptr_t>(h));
}

// --- kernel --------------------------------------------------------------------------------

void WINAPI Sleep(DWORD ms) {
    Desktop& d = desktop();
    // Sleeps on other threads are not journaled and do not count towards longestBlock, which keeps
    // the longest single Sleep of our main thread.
    if (d.OnMainThread()) {
        d.journal.push_back(sim::Call::Pause(ms));
        if (d.currentPid == sim::kOurPid)
            d.longestBlock = std::max(d.longestBlock, ms);
    }
    d.Advance(ms);
}

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start,
                           LPVOID parameter, DWORD, LPDWORD tid) {
    if (desktop().failThreads > 0) {
        --desktop().failThreads;
        desktop().lastError = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    // Both values are captured by copy, because the thread may run after this call has returned.
    // The start routine's return value is dropped.
    return desktop().StartThread([start, parameter] { start(parameter); }, tid);
}

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR) {
    if (desktop().failEvents > 0) {
        --desktop().failEvents;
        desktop().lastError = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    // The event's name is ignored, so two calls with the same name make two separate events.
    return desktop().NewEvent(manualReset != FALSE, initialState != FALSE);
}

BOOL WINAPI SetEvent(HANDLE h) {
    if (desktop().SetEventState(h, true))
        return TRUE;
    desktop().lastError = kErrorInvalidHandle;
    return FALSE;
}

BOOL WINAPI ResetEvent(HANDLE h) {
    if (desktop().SetEventState(h, false))
        return TRUE;
    desktop().lastError = kErrorInvalidHandle;
    return FALSE;
}

DWORD WINAPI WaitForSingleObject(HANDLE h, DWORD ms) {
    return desktop().WaitForObject(h, ms);
}

DWORD WINAPI GetTickCount() {
    return desktop().now;
}
DWORD WINAPI GetLastError() {
    return desktop().lastError;
}
void WINAPI SetLastError(DWORD e) {
    desktop().lastError = e;
}
DWORD WINAPI GetCurrentProcessId() {
    return desktop().currentPid;
}
DWORD WINAPI GetCurrentThreadId() {
    return desktop().CurrentTid();
}

HANDLE WINAPI GetCurrentProcess() {
    // This pseudo handle has the same value as INVALID_HANDLE_VALUE, so a UniqueHandle holding it
    // counts as empty and does not close it. ProcessOf recognises it.
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
}

HANDLE WINAPI OpenProcess(DWORD, BOOL, DWORD pid) {
    Desktop& d = desktop();
    auto it = d.processes.find(pid);
    if (it == d.processes.end()) {
        d.lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    // Counts attempts on a process that exists, including those that are then denied.
    ++it->second.openCalls;
    if (!it->second.openable) {
        d.lastError = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    // Process, thread and snapshot handles share this counter, so a value stands for just one of
    // them and CloseHandle can tell them apart.
    uintptr_t h = d.nextProcessHandle;
    d.nextProcessHandle += 4;
    // The start order is kept beside the pid because a pid can be used again; see ProcessOf.
    d.processHandles[h] = {pid, it->second.startOrder};
    return reinterpret_cast<HANDLE>(h);
}

namespace {

// The pseudo handle that names the calling process.
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));

// The process an open handle was opened on, while it runs.
sim::Process* ProcessOf(HANDLE h) {
    Desktop& d = desktop();
    if (h == kCurrentProcess) {
        auto self = d.processes.find(d.currentPid);
        return self == d.processes.end() ? nullptr : &self->second;
    }
    auto it = d.processHandles.find(reinterpret_cast<uintptr_t>(h));
    if (it == d.processHandles.end())
        return nullptr;
    auto p = d.processes.find(it->second.pid);
    // A handle must not pass to a later process with the same pid. If it was opened on pid 40 with
    // start order 3, and pid 40 now runs with order 7, the result is null.
    if (p == d.processes.end() || p->second.startOrder != it->second.startOrder)
        return nullptr;
    return &p->second;
}

FILETIME FileTime(uint64_t t) {
    // FILETIME holds the low half first: the first cast cuts off the upper 32 bits and the shift
    // brings them down for the second field.
    return {static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

// The desktop was made at 2025-01-01 00:00 UTC, in FILETIME's units and origin (1601).
constexpr uint64_t kDesktopMadeAt = 133801632000000000ull;

} // namespace

BOOL WINAPI GetSystemTimes(LPFILETIME idle, LPFILETIME kernel, LPFILETIME user) {
    Desktop& d = desktop();
    if (d.systemTimesFail) {
        d.lastError = ERROR_ACCESS_DENIED;
        return FALSE;
    }
    // Kernel time equals idle time and user time is 0, so a reader that takes kernel + user - idle
    // as the busy time gets 0.
    const uint64_t idleTime = d.IdleTime();
    if (idle)
        *idle = FileTime(idleTime);
    // Windows counts the idle time in the kernel's too.
    if (kernel)
        *kernel = FileTime(idleTime);
    if (user)
        *user = FileTime(0);
    return TRUE;
}

BOOL WINAPI GetProcessTimes(HANDLE h, LPFILETIME creation, LPFILETIME exit, LPFILETIME kernel,
                            LPFILETIME user) {
    // The creation time counts in units of 100 ns, 10000 to the ms: started at ms 5 with start
    // order 3, it lies 50003 units after the desktop was made. The order is taken modulo 10000, so
    // it stays within that ms.
    Desktop& d = desktop();
    sim::Process* p = ProcessOf(h);
    if (!p) {
        d.lastError = kErrorInvalidHandle;
        return FALSE;
    }
    if (p->timesFail) {
        d.lastError = ERROR_ACCESS_DENIED;
        return FALSE;
    }
    // Processes that start in the same ms still start one after the other.
    *creation = FileTime(kDesktopMadeAt + p->startedMs * 10000 + p->startOrder % 10000);
    *exit = FileTime(0);
    // Our other threads work on while we ask: each call finds more of our own time.
    if (d.ourCpuPerTimesCall > 0 && p->pid == d.currentPid) {
        d.SettleCpu(*p);
        // Given in ms and kept in units of 100 ns: 2 ms per call adds 20000.
        p->cpu100ns += uint64_t(d.ourCpuPerTimesCall) * 10000;
    }
    // With timesOfOthersAreOurs set, every process reports the caller's time. The user part is the
    // remainder after the kernel's eighth, so the two add up exactly: 15 splits into 1 and 14.
    uint64_t cpu = d.CpuTime(d.timesOfOthersAreOurs ? d.currentPid : p->pid);
    // An eighth of it in the system: a reader that takes only one of the two is short.
    *kernel = FileTime(cpu / 8);
    *user = FileTime(cpu - cpu / 8);
    return TRUE;
}

HANDLE WINAPI CreateToolhelp32Snapshot(DWORD flags, DWORD) {
    Desktop& d = desktop();
    if (d.snapshotFails || !(flags & (TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD))) {
        // A failed snapshot is reported as INVALID_HANDLE_VALUE, not null, so the caller has to
        // test for that value.
        d.lastError = d.snapshotFails ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER;
        return INVALID_HANDLE_VALUE;
    }
    Desktop::Snapshot snap;
    std::vector<const sim::Process*> running;
    for (auto& [pid, p] : d.processes)
        running.push_back(&p);
    if (auto self = d.processes.find(d.currentPid); self != d.processes.end()) {
        d.SettleCpu(self->second);
        // Taking a snapshot costs the calling process processor time, which later shows in its
        // GetProcessTimes.
        self->second.cpu100ns += uint64_t{d.snapshotCostMs} * 10000;
    }
    // Entries are listed in the order in which the processes started, not by pid.
    std::sort(running.begin(), running.end(),
              [](auto* a, auto* b) { return a->startOrder < b->startOrder; });
    for (const sim::Process* p : running) {
        if (flags & TH32CS_SNAPTHREAD) {
            THREADENTRY32 t{};
            t.dwSize = sizeof(t);
            // Each process has one thread, whose id is the pid plus 1; OpenThread subtracts the 1
            // again.
            t.th32ThreadID = p->pid + 1;
            t.th32OwnerProcessID = p->pid;
            snap.threads.push_back(t);
        }
        if (!(flags & TH32CS_SNAPPROCESS))
            continue;
        PROCESSENTRY32W e{};
        e.dwSize = sizeof(e);
        e.th32ProcessID = p->pid;
        e.th32ParentProcessID = p->parent;
        e.cntThreads = 1;
        // The executable's file name, without its folder.
        size_t slash = p->image.find_last_of(u"\\/");
        std::u16string name = slash == std::u16string::npos ? p->image : p->image.substr(slash + 1);
        // Cut to leave room for the terminator, which is already there because the entry starts
        // out zeroed.
        name.resize(std::min<size_t>(name.size(), MAX_PATH - 1));
        std::copy(name.begin(), name.end(), e.szExeFile);
        snap.entries.push_back(e);
    }
    uintptr_t h = d.nextProcessHandle;
    d.nextProcessHandle += 4;
    // The snapshot holds copies, so a process that ends later is still listed.
    d.snapshots[h] = std::move(snap);
    ++d.snapshotsTaken;
    return reinterpret_cast<HANDLE>(h);
}

namespace {

// Steps through a snapshot's threads or processes, chosen at compile time by the entry type. Both
// lists share the one position `next`, so a walk through one has to finish before a walk through
// the other begins with its First call.
template <typename Entry> BOOL SnapshotEntry(HANDLE h, Entry* out, bool first) {
    Desktop& d = desktop();
    auto it = d.snapshots.find(reinterpret_cast<uintptr_t>(h));
    if (it == d.snapshots.end()) {
        d.lastError = kErrorInvalidHandle;
        return FALSE;
    }
    // The caller must set dwSize before the call; a structure left at zero is refused.
    if (!out || out->dwSize < sizeof(Entry)) {
        d.lastError = ERROR_BAD_LENGTH;
        return FALSE;
    }
    Desktop::Snapshot& snap = it->second;
    const std::vector<Entry>* entries;
    if constexpr (std::is_same_v<Entry, THREADENTRY32>)
        entries = &snap.threads;
    else
        entries = &snap.entries;
    if (first)
        snap.next = 0;
    if (snap.next >= entries->size()) {
        // The normal end of a walk: this error tells it apart from a bad handle or a bad size.
        d.lastError = ERROR_NO_MORE_FILES;
        return FALSE;
    }
    // The copy overwrites the whole structure, so the caller's own dwSize is saved and put back.
    DWORD size = out->dwSize;
    *out = (*entries)[snap.next++];
    out->dwSize = size;
    return TRUE;
}

} // namespace

BOOL WINAPI Thread32First(HANDLE h, LPTHREADENTRY32 out) {
    return SnapshotEntry(h, out, true);
}

BOOL WINAPI Thread32Next(HANDLE h, LPTHREADENTRY32 out) {
    return SnapshotEntry(h, out, false);
}

HANDLE WINAPI OpenThread(DWORD, BOOL, DWORD tid) {
    Desktop& d = desktop();
    // Thread ids are the pid plus 1, so this finds the process whose one thread is meant.
    auto it = d.processes.find(tid - 1);
    if (it == d.processes.end() || !it->second.openable) {
        d.lastError = it == d.processes.end() ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED;
        return nullptr;
    }
    uintptr_t h = d.nextProcessHandle;
    d.nextProcessHandle += 4;
    d.threadHandles[h] = {it->first, it->second.startOrder};
    return reinterpret_cast<HANDLE>(h);
}

BOOL WINAPI GetThreadTimes(HANDLE h, LPFILETIME creation, LPFILETIME exit, LPFILETIME kernel,
                           LPFILETIME user) {
    Desktop& d = desktop();
    auto it = d.threadHandles.find(reinterpret_cast<uintptr_t>(h));
    // An unknown handle and a process that has ended both come out as end(), so one test below
    // covers them. That test must stay first, as the others read through `p`.
    auto p = it == d.threadHandles.end() ? d.processes.end() : d.processes.find(it->second.pid);
    if (p == d.processes.end() || p->second.startOrder != it->second.startOrder ||
        p->second.timesFail) {
        d.lastError = kErrorInvalidHandle;
        return FALSE;
    }
    *creation = FileTime(kDesktopMadeAt + p->second.startedMs * 10000);
    *exit = FileTime(0);
    uint64_t cpu = d.CpuTime(p->first);
    *kernel = FileTime(cpu / 8);
    *user = FileTime(cpu - cpu / 8);
    return TRUE;
}

BOOL WINAPI Process32FirstW(HANDLE h, LPPROCESSENTRY32W out) {
    return SnapshotEntry(h, out, true);
}

BOOL WINAPI Process32NextW(HANDLE h, LPPROCESSENTRY32W out) {
    return SnapshotEntry(h, out, false);
}

BOOL WINAPI QueryFullProcessImageNameW(HANDLE h, DWORD, LPWSTR out, PDWORD size) {
    Desktop& d = desktop();
    auto it = d.processHandles.find(reinterpret_cast<uintptr_t>(h));
    if (it == d.processHandles.end()) {
        d.lastError = kErrorInvalidHandle;
        return FALSE;
    }
    sim::Process* running = ProcessOf(h);
    if (!running) {
        d.lastError = kErrorInvalidHandle;
        return FALSE;
    }
    const sim::Process& p = *running;
    // A switch that makes the call throw, so that a caller's handling of an exception at this
    // point can be exercised.
    if (p.queryThrows)
        throw std::runtime_error("simulated failure inside QueryFullProcessImageNameW");
    if (p.queryFails) {
        d.lastError = ERROR_ACCESS_DENIED;
        return FALSE;
    }
    // The size going in counts characters with the terminator, hence `<=`: a path of 11 characters
    // needs 12. The size coming out leaves the terminator out, so it would be 11.
    if (*size <= p.image.size()) {
        d.lastError = kErrorInsufficientBuffer;
        return FALSE;
    }
    std::copy(p.image.begin(), p.image.end(), out);
    out[p.image.size()] = 0;
    *size = static_cast<DWORD>(p.image.size());
    return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE h) {
    Desktop& d = desktop();
    auto value = reinterpret_cast<uintptr_t>(h);
    // Tries each kind of handle in turn and stops at the first that knows the value. A handle
    // closed a second time is found nowhere and fails.
    if (!d.processHandles.erase(value) && !d.snapshots.erase(value) &&
        !d.threadHandles.erase(value) && !d.CloseKernelObject(h)) {
        d.lastError = kErrorInvalidHandle;
        return FALSE;
    }
    return TRUE;
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR) {
    return reinterpret_cast<HMODULE>(0x400000);
}

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    HGLOBAL g = desktop().NewGlobal(nullptr, bytes);
    // Without GMEM_ZEROINIT the caller has to fill the block itself before reading it.
    if (flags & GMEM_ZEROINIT)
        std::memset(Block(g)->data.get(), 0, bytes);
    return g;
}

LPVOID WINAPI GlobalLock(HGLOBAL h) {
    if (!h)
        return nullptr;
    // Locks are counted, and each lock of a block gives the same address.
    ++Block(h)->locks;
    return Block(h)->data.get();
}

BOOL WINAPI GlobalUnlock(HGLOBAL h) {
    if (!h || Block(h)->locks == 0)
        return FALSE;
    // TRUE means that the block is still locked. After two locks the first unlock gives TRUE and
    // the second FALSE, so FALSE from the last one is not a failure.
    return --Block(h)->locks > 0;
}

SIZE_T WINAPI GlobalSize(HGLOBAL h) {
    return h ? Block(h)->size : 0;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL h) {
    if (h) {
        // Frees the block whatever its lock count, so pointers from GlobalLock are dead
        // afterwards. In Win32, a block that SetClipboardData has accepted belongs to the system
        // and must not be freed by the program.
        delete Block(h);
        --desktop().liveGlobals;
    }
    return nullptr;
}

HRSRC WINAPI FindResourceW(HMODULE, LPCWSTR name, LPCWSTR type) {
    auto& rs = desktop().resources;
    // The handle is the index plus 1, so the first resource does not look like a failure. Types
    // are compared as numbers and names as text, so a name given as a number is not found.
    for (size_t i = 0; i < rs.size(); ++i)
        if (rs[i].type == reinterpret_cast<uintptr_t>(type) && !IS_INTRESOURCE(name) &&
            SameTextAscii(rs[i].name, Str(name)))
            return reinterpret_cast<HRSRC>(i + 1);
    desktop().lastError = 1814; // ERROR_RESOURCE_NAME_NOT_FOUND
    return nullptr;
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC r) {
    auto& rs = desktop().resources;
    size_t i = reinterpret_cast<uintptr_t>(r);
    // Returns the address of the resource's own bytes, not a copy: nothing is to be freed, and the
    // pointer holds only as long as the resource list stays unchanged.
    return i >= 1 && i <= rs.size() ? rs[i - 1].bytes.data() : nullptr;
}

LPVOID WINAPI LockResource(HGLOBAL h) {
    // LoadResource already returned the address of the data, so there is nothing left to do.
    return h;
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC r) {
    auto& rs = desktop().resources;
    size_t i = reinterpret_cast<uintptr_t>(r);
    return i >= 1 && i <= rs.size() ? static_cast<DWORD>(rs[i - 1].bytes.size()) : 0;
}

// --- Desktop Window Manager ----------------------------------------------------------------

HRESULT WINAPI DwmGetWindowAttribute(HWND h, DWORD attribute, LPVOID out, DWORD size) {
    Window* w = desktop().Find(h);
    // Cloaking is the one attribute modelled, and it is written as a DWORD, so any other size is
    // refused before the write.
    if (!w || w->dwmFails || attribute != DWMWA_CLOAKED || size != sizeof(DWORD))
        return E_INVALIDARG;
    *static_cast<DWORD*>(out) = w->cloaked ? 2 /* cloaked by the shell */ : 0;
    return S_OK;
}
