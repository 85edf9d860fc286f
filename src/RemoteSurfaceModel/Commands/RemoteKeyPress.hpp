#pragma once

#include "RemoteWireProtocol/WireKeyboardEvent.hpp"

#include <QString>
#include <Qt>

#include <iosfwd>
#include <optional>
#include <string_view>

namespace vesk {

// One key press as the window's key filter saw it, in QtCore types only, so
// that translation and routing are decided without a widget. Input-method
// commits are not key presses and never become one.
struct RemoteKeyPress {
    int key = 0;  // a Qt::Key
    QString text;
    Qt::KeyboardModifiers modifiers;
    bool isAutoRepeat = false;

    bool holdsControlAltOrMeta() const {
        return modifiers.testAnyFlags(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    }
    bool isArrow() const {
        return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    }
    bool isReturnOrEnter() const { return key == Qt::Key_Return || key == Qt::Key_Enter; }
};

// The wire key a press forwards as, with its modifier bits (Shift 1, Ctrl 2,
// Alt 4, Meta 8) and the key-down flag set; none for a key that types nothing
// the phone could use (function and navigation keys, dead keys) or whose text
// cleans to nothing.
std::optional<WireKeyboardEvent> forwardedKeyFromEvent(const RemoteKeyPress& press);

// Typed text is a secret: every text form of a key press or a forwarded key
// shows this in place of the key.
inline constexpr std::string_view remoteRedactedKey = "<typed key>";
void PrintTo(const RemoteKeyPress& press, std::ostream* out);

}  // namespace vesk
