/*
 * Turns the text of a hotkey into modifier bits and an X keysym, or into a message that says why
 * it cannot be used. ParseHotkey tidies the spaces, lets QKeySequence split the text, copies Qt's
 * modifiers into Hotkey's bits and finds the keysym through KeysymOf. The first check that fails
 * ends the parse, so parsed.hotkey is set only when all of them pass.
 */
#include "Hotkey.h"

#include <QKeySequence>
#include <QRegularExpression>
#include <QString>

#include <X11/keysym.h>

namespace sclinux {

namespace {

struct NamedKey {
    int key;
    unsigned long keysym;
};

// Keys without a character of their own, as Qt and X name them.
constexpr NamedKey kNamedKeys[] = {
    {Qt::Key_Space, XK_space},
    {Qt::Key_Tab, XK_Tab},
    {Qt::Key_Return, XK_Return},
    {Qt::Key_Enter, XK_KP_Enter},
    {Qt::Key_Escape, XK_Escape},
    {Qt::Key_Backspace, XK_BackSpace},
    {Qt::Key_Insert, XK_Insert},
    {Qt::Key_Delete, XK_Delete},
    {Qt::Key_Home, XK_Home},
    {Qt::Key_End, XK_End},
    {Qt::Key_PageUp, XK_Prior},
    {Qt::Key_PageDown, XK_Next},
    {Qt::Key_Left, XK_Left},
    {Qt::Key_Right, XK_Right},
    {Qt::Key_Up, XK_Up},
    {Qt::Key_Down, XK_Down},
    {Qt::Key_Print, XK_Print},
    {Qt::Key_Pause, XK_Pause},
    {Qt::Key_Minus, XK_minus},
    {Qt::Key_Equal, XK_equal},
    {Qt::Key_Comma, XK_comma},
    {Qt::Key_Period, XK_period},
    {Qt::Key_Slash, XK_slash},
    {Qt::Key_Backslash, XK_backslash},
    {Qt::Key_Semicolon, XK_semicolon},
    {Qt::Key_Apostrophe, XK_apostrophe},
    {Qt::Key_BracketLeft, XK_bracketleft},
    {Qt::Key_BracketRight, XK_bracketright},
    {Qt::Key_QuoteLeft, XK_grave},
};

// Letters, digits and function keys run consecutively in both Qt and X, so an offset is enough:
// Key_U is 20 past Key_A and gives XK_a + 20, which is XK_u. Other keys are looked up in the
// table; 0 means that there is no entry, and ParseHotkey refuses the key.
unsigned long KeysymOf(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + static_cast<unsigned long>(key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return XK_0 + static_cast<unsigned long>(key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return XK_F1 + static_cast<unsigned long>(key - Qt::Key_F1);
    for (const NamedKey& named : kNamedKeys)
        if (named.key == key)
            return named.keysym;
    return 0;
}

} // namespace

ParsedHotkey ParseHotkey(const std::string& keys) {
    ParsedHotkey parsed;
    // "Ctrl + Alt + U" as the shortcuts of the Windows edition are written is "Ctrl+Alt+U".
    QString text = QString::fromStdString(keys).trimmed();
    text.replace(QRegularExpression(QStringLiteral("\\s*\\+\\s*")), QStringLiteral("+"));
    // Returns a copy of parsed with the error filled in; hotkey is still unset at each place that
    // calls it.
    auto fail = [&](const std::string& why) {
        parsed.error = "the hotkey \"" + keys + "\" " + why;
        return parsed;
    };
    if (text.isEmpty())
        return fail("is empty; name modifiers and a key, such as Ctrl+Alt+U");
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    // Qt reads a comma as the start of a further combination: "Ctrl+K, Ctrl+U" has a count of 2
    // and is refused.
    if (sequence.count() != 1)
        return fail("is not one combination of modifiers and a key, such as Ctrl+Alt+U");
    const QKeyCombination combination = sequence[0];
    const Qt::KeyboardModifiers qt = combination.keyboardModifiers();
    const int key = static_cast<int>(combination.key());
    Hotkey hotkey;
    if (qt & Qt::ShiftModifier)
        hotkey.modifiers |= Hotkey::Shift;
    if (qt & Qt::ControlModifier)
        hotkey.modifiers |= Hotkey::Ctrl;
    if (qt & Qt::AltModifier)
        hotkey.modifiers |= Hotkey::Alt;
    if (qt & Qt::MetaModifier)
        hotkey.modifiers |= Hotkey::Meta;
    // Qt also knows a keypad modifier, for one. Hotkey has no bit for it, so it is refused rather
    // than silently dropped.
    if (qt & ~(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return fail("has a modifier other than Ctrl, Alt, Shift and Meta");
    hotkey.keysym = KeysymOf(key);
    if (key == Qt::Key_unknown || key == 0 || !hotkey.keysym)
        return fail("names no key that can be grabbed (a letter, a digit, F1 to F35, or a key "
                    "such as Space, Home or Print)");
    // Shift alone does not count, so Shift+F5 is refused. The loop after this test compares the
    // modifiers for equality: Ctrl+U (2) is refused, while Ctrl+Shift+U (3) passes.
    if (!(hotkey.modifiers & (Hotkey::Ctrl | Hotkey::Alt | Hotkey::Meta)))
        return fail("needs Ctrl, Alt or Meta, so that no key that types text is taken from "
                    "other programs");
    // The grab would take the capture's own keys from the browser.
    for (unsigned long own : {XK_u, XK_a, XK_c, XK_F4})
        if (hotkey.modifiers == Hotkey::Ctrl && hotkey.keysym == own)
            return fail("is one of the shortcuts that a capture sends to the browser (Ctrl+U, "
                        "Ctrl+A, Ctrl+C, Ctrl+F4)");
    // Written back from the parsed sequence, so that "ctrl + alt + u" is shown as "Ctrl+Alt+U".
    hotkey.text = sequence.toString(QKeySequence::PortableText).toStdString();
    parsed.hotkey = std::move(hotkey);
    return parsed;
}

} // namespace sclinux
