// What the capture tells the user, in one place: every edition shows the same words.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace capture {

inline constexpr char16_t kNoBrowser[] =
    u"No browser window was found. Open the page in the browser, then try again.";
inline constexpr char16_t kNotInFront[] =
    u"The browser window did not come to the front, so no keys were sent to it.";
inline constexpr char16_t kNoSourceTab[] =
    u"The browser did not open the page source, so nothing was copied and no tab was closed.";
inline constexpr char16_t kFocusInField[] =
    u"The keyboard focus could not be moved out of the page's text field, so the page source "
    u"was not opened (its key could have changed the text in the field). Click on the page "
    u"outside the text field, then try again.";
inline constexpr char16_t kNothingCopied[] = u"The browser did not copy the page source.";
inline constexpr char16_t kBrowserClosed[] = u"The browser window was closed during the capture.";
inline constexpr char16_t kUnreadable[] =
    u"A copy could not be read from the clipboard: another program holds it, or the program "
    u"that made it does not answer.";

// "The page source may be incomplete: 1,048,576 characters were copied, but the copy does not
// reach the end of the document."
std::u16string MaybeIncompleteMessage(std::size_t characters);
// "The page source may be incomplete: 1,048,576 characters were copied, but the computer was
// too busy to tell whether the browser had finished loading it."
std::u16string BusyMachineMessage(std::size_t characters);
// "The page source may be altered by the browser: its source view repeated part of a character
// reference ("&lt;" shown as "&llt;") at line 12 and line 4,077. The page's own text may have
// it; compare those places with the page." At most five lines are named.
std::u16string MaybeAlteredMessage(const std::vector<std::size_t>& lines);
// Progress for the caption: "capturing: waiting for the source tab", "capturing: 1,048,576
// characters copied".
std::u16string WaitingProgress();
// "capturing: the browser is loading the page source"
std::u16string LoadingProgress();
std::u16string CopiedProgress(std::size_t characters);
// 1048576 as "1,048,576".
std::u16string GroupedNumber(std::size_t n);

} // namespace capture
