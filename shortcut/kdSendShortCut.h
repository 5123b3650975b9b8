// Shortcut texts ("Ctrl + U") to key-code strings, and their playback as keyboard events.
#pragma once

#include "winapi/winapi.h"

#include <cstdint>
#include <string>

// Every played string ends with this pause (ms), so that back-to-back shortcuts reach the
// target one after the other.
inline constexpr DWORD kPauseAfterKeys = 10;

// The virtual-key code that a key name stands for in its low eight bits; 255 there when the
// name names no key. Single characters resolve on the calling thread's keyboard layout.
uint32_t KeyNameToVk(std::u16string name);

// Parses a shortcut text into a key-code string, one virtual-key code per character, held keys
// first and the main key last. Stops silently at the first item that names no key.
void ShortCutToKeys(std::u16string text, std::u16string& keys);

// How long a window brought forward may take to come to the front before its keys are dropped
// (Wine makes the switch a moment after the call, and routes keys sent meanwhile elsewhere).
inline constexpr DWORD kForegroundWait = 250;

// Brings `wnd` to the foreground and plays the shortcut there, once it is in front; handle 0,
// or a window that does not come to the front within kForegroundWait, gets nothing. Gives back
// the key-code string parsed from `text` either way.
std::u16string SendShortCutToWindow(HWND wnd, std::u16string text, int32_t count);

// Plays the shortcut to whichever window has the keyboard focus; gives back its key-code string.
std::u16string SendShortCut(std::u16string text, int32_t count);

// Brings `wnd` to the foreground and plays `keys` there once it is in front; handle 0 does
// nothing at all. True when the keys went out, `wnd` in front.
bool SendKeysToWindow(HWND wnd, const std::u16string& keys, int32_t count);

// Plays `keys` only if `wnd` is the foreground window now, without asking for it; true when it
// was and they went out.
bool SendKeysToFront(HWND wnd, const std::u16string& keys, int32_t count);

// Presses the held keys, presses and releases the main key `count` times, releases the held
// keys in reverse order and pauses. The events go to the system in one call, so that no other
// input (a click that brings another window forward) comes between them. An empty string
// does nothing.
void SendKeys(const std::u16string& keys, int32_t count);
