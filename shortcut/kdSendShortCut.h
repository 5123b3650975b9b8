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

// Brings `wnd` to the foreground and plays the shortcut there; handle 0 sends nothing. Gives
// back the key-code string parsed from `text` either way.
std::u16string SendShortCutToWindow(HWND wnd, std::u16string text, int32_t count);

// Plays the shortcut to whichever window has the keyboard focus; gives back its key-code string.
std::u16string SendShortCut(std::u16string text, int32_t count);

// Brings `wnd` to the foreground and plays `keys`; handle 0 does nothing at all.
void SendKeysToWindow(HWND wnd, const std::u16string& keys, int32_t count);

// Presses the held keys, presses and releases the main key `count` times, releases the held
// keys in reverse order and pauses. An empty string does nothing.
void SendKeys(const std::u16string& keys, int32_t count);
