#include "RemoteSurfaceModel/Commands/RemoteKeyPress.hpp"

#include <ostream>
#include <string_view>

namespace vesk {

namespace {

std::optional<std::string_view> remoteKeyPressNamedKey(int key) {
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return WireKeyboardEvent::returnKey;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return WireKeyboardEvent::tabKey;
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            return WireKeyboardEvent::deleteKey;
        case Qt::Key_Escape:
            return WireKeyboardEvent::escapeKey;
        case Qt::Key_Left:
            return WireKeyboardEvent::leftArrowKey;
        case Qt::Key_Right:
            return WireKeyboardEvent::rightArrowKey;
        case Qt::Key_Down:
            return WireKeyboardEvent::downArrowKey;
        case Qt::Key_Up:
            return WireKeyboardEvent::upArrowKey;
        default:
            return std::nullopt;
    }
}

// With Ctrl or Meta held Qt's text is a control character ("\x01" for
// Ctrl+A), so the character comes from the key code. Letter key codes are
// upper case whatever Shift says; other printable key codes are already the
// shifted character. Special keys live at 0x01000000 and above.
std::optional<QString> remoteKeyPressCharacterOfKeyCode(int key, bool shift) {
    if (key < 0x20 || key >= 0x01000000 || (key >= 0x7f && key < 0xa0) || (key >= 0xd800 && key < 0xe000)) {
        return std::nullopt;
    }
    const char32_t scalar = static_cast<char32_t>(key);
    const QString character = QString::fromUcs4(&scalar, 1);
    return shift ? character.toUpper() : character.toLower();
}

}  // namespace

std::optional<WireKeyboardEvent> forwardedKeyFromEvent(const RemoteKeyPress& press) {
    const bool shift = press.modifiers.testFlag(Qt::ShiftModifier);
    const bool control = press.modifiers.testFlag(Qt::ControlModifier);
    const bool alt = press.modifiers.testFlag(Qt::AltModifier);
    const bool meta = press.modifiers.testFlag(Qt::MetaModifier);
    const std::optional<std::string_view> named = remoteKeyPressNamedKey(press.key);

    std::string key;
    if (named) {
        key = *named;
    } else if (control || meta) {
        const std::optional<QString> character = remoteKeyPressCharacterOfKeyCode(press.key, shift);
        if (!character) return std::nullopt;
        key = character->toStdString();
    } else {
        // Empty text is a function or navigation key or a dead key. AltGr's
        // text is what was typed and goes out as plain text.
        if (press.text.isEmpty()) return std::nullopt;
        key = press.text.toStdString();
    }

    WireKeyModifiers modifiers;
    if (shift) modifiers.insert(WireKeyModifiers::shift);
    if (control) modifiers.insert(WireKeyModifiers::control);
    if (meta) modifiers.insert(WireKeyModifiers::command);
    // Alt alone on a text key only chose the character it typed.
    if (alt && (control || meta || named)) modifiers.insert(WireKeyModifiers::option);
    return WireKeyboardEvent::make(key, modifiers, true);
}

void PrintTo(const RemoteKeyPress& press, std::ostream* out) {
    *out << "key press " << remoteRedactedKey << " modifiers " << press.modifiers.toInt()
         << (press.isAutoRepeat ? " repeat" : "");
}

}  // namespace vesk
