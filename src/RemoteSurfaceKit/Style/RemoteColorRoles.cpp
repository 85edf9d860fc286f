/*
 * Maps the purpose of a colour to the colour itself, and applies a colour to a widget's text
 * through its palette. Most roles pass the scheme on to the style's own functions; the white, hint
 * and swatch roles are fixed values that look the same in either scheme.
 */
#include "RemoteSurfaceKit/Style/RemoteColorRoles.hpp"

#include <QPalette>
#include <QWidget>

namespace vesk {

QColor remoteColor(RemoteColorRole role, RemoteColorScheme scheme) {
    switch (role) {
        case RemoteColorRole::primaryText:
            return remoteForegroundColor(RemoteForeground::primary, scheme);
        case RemoteColorRole::secondaryText:
            return remoteForegroundColor(RemoteForeground::secondary, scheme);
        case RemoteColorRole::accentText:
            return remoteAccentTextColor(scheme);
        case RemoteColorRole::accentFill:
            return remoteAccentFillColor(scheme);
        case RemoteColorRole::onTint:
            return QColor(255, 255, 255);
        case RemoteColorRole::onTintFill:
            return QColor(255, 255, 255, 45);
        case RemoteColorRole::onTintPressedFill:
            return QColor(255, 255, 255, 81);
        case RemoteColorRole::onTintEdge:
            return QColor(255, 255, 255, 178);
        case RemoteColorRole::pillFill: {
            QColor fill = remoteForegroundColor(RemoteForeground::quaternary, scheme);
            // The cast cuts off rather than rounds: an alpha of 0.18 is 45.9 and becomes 45, where
            // rounding would give 46.
            fill.setAlpha(static_cast<int>(fill.alphaF() * 255));
            return fill;
        }
        case RemoteColorRole::hintBackground:
            return QColor(0, 0, 0, 217);
        case RemoteColorRole::swatchEdge:
            return QColor(160, 160, 160, 128);
        case RemoteColorRole::onTintDisabled:
            return QColor(255, 255, 255, 191);
        case RemoteColorRole::destructive:
            return scheme == RemoteColorScheme::dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
        case RemoteColorRole::failure:
            return remoteSystemColor(RemoteSystemColor::red, scheme);
        case RemoteColorRole::attention:
            return remoteSystemColor(RemoteSystemColor::orange, scheme);
        case RemoteColorRole::success:
            return remoteSystemColor(RemoteSystemColor::green, scheme);
        case RemoteColorRole::blackout:
            return makeBlackoutTint();
    }
    // The switch has no default, so a compiler can warn about a role that was not handled; a value
    // outside the enum ends here as primary text.
    return remoteForegroundColor(RemoteForeground::primary, scheme);
}

void setRemoteTextColor(QWidget* widget, const QColor& color) {
    static constexpr QPalette::ColorRole textRoles[] = {QPalette::WindowText, QPalette::ButtonText, QPalette::Text};
    static constexpr QPalette::ColorGroup groups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};
    // Starts from the widget's current palette, so its other colours stay as they are. The widget
    // must not be null.
    QPalette palette = widget->palette();
    bool painted = true;
    for (const QPalette::ColorGroup group : groups) {
        // One differing entry among the three roles in the three groups is enough to set them all.
        for (const QPalette::ColorRole role : textRoles) painted = painted && palette.color(group, role) == color;
    }
    if (painted) return;
    // Without a group, setColor covers active, inactive and disabled alike, so disabled text is
    // not greyed and the check above matches next time.
    for (const QPalette::ColorRole role : textRoles) palette.setColor(role, color);
    widget->setPalette(palette);
}

}  // namespace vesk
