/*
 * Turns counts and line numbers into the sentences shown to the user, keeping no state between
 * calls. The two incompleteness warnings share one sentence frame and differ only in the reason
 * they pass to it. Numbers all go through GroupedNumber, so they read alike in warnings and
 * progress texts.
 */
#include "Messages.h"

#include <algorithm>
#include <string_view>

namespace capture {

std::u16string GroupedNumber(std::size_t n) {
    std::u16string digits;
    int inGroup = 0;
    // The body runs before the test, so zero still yields "0".
    do {
        // The comma waits until a further digit is known to follow: 999 stays "999", while 1000
        // becomes "1,000".
        if (inGroup == 3) {
            digits.insert(digits.begin(), u',');
            inGroup = 0;
        }
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + n % 10));
        n /= 10;
        ++inGroup;
    } while (n);
    return digits;
}

namespace {

// The reason completes the sentence after "but", so it must bring its own full stop.
std::u16string MayBeIncomplete(std::size_t characters, std::u16string_view why) {
    return u"The page source may be incomplete: " + GroupedNumber(characters) +
           (characters == 1 ? u" character was" : u" characters were") + u" copied, but " +
           std::u16string(why);
}

} // namespace

std::u16string MaybeIncompleteMessage(std::size_t characters) {
    return MayBeIncomplete(characters, u"the copy does not reach the end of the document.");
}

std::u16string BusyMachineMessage(std::size_t characters) {
    return MayBeIncomplete(
        characters,
        u"the computer was too busy to tell whether the browser had finished loading it.");
}

std::u16string MaybeAlteredMessage(const std::vector<std::size_t>& lines) {
    constexpr std::size_t kNamed = 5;
    std::u16string places;
    const std::size_t named = std::min(lines.size(), kNamed);
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0)
            places += i + 1 == named && lines.size() <= kNamed ? u" and " : u", ";
        places += u"line " + GroupedNumber(lines[i]);
    }
    if (lines.size() > kNamed)
        places += u" and " + GroupedNumber(lines.size() - kNamed) +
                  (lines.size() - kNamed == 1 ? u" more place" : u" more places");
    return u"The page source may be altered by the browser: its source view repeated part of a "
           u"character reference (\"&lt;\" shown as \"&llt;\") at " +
           places + u". The page's own text may have it; compare " +
           (lines.size() == 1 ? u"that line" : u"those places") + u" with the page.";
}

std::u16string WaitingProgress() {
    return u"capturing: waiting for the source tab";
}

std::u16string LoadingProgress() {
    return u"capturing: the browser is loading the page source";
}

std::u16string CopiedProgress(std::size_t characters) {
    return u"capturing: " + GroupedNumber(characters) + u" characters copied";
}

} // namespace capture
