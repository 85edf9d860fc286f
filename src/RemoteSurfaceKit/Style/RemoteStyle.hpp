#pragma once

#include "RemoteWireProtocol/WireVFXSettings.hpp"

#include <QColor>
#include <QFont>
#include <QString>

#include <cstddef>
#include <string_view>

class QWidget;

namespace vesk {

// The colours, fonts and small helpers every pane shares, so that a device has
// one colour everywhere and every black-out control the same red. The window
// is dark on a set; the light forms are kept for a light palette.
enum class RemoteColorScheme { light, dark };

// The scheme of the widget's palette (the application's without a widget):
// dark when its window colour is dark.
RemoteColorScheme remoteColorScheme(const QWidget* widget = nullptr);

// The platform's standard named colours, in their light and dark forms.
enum class RemoteSystemColor { blue, orange, green, purple, pink, teal, yellow, indigo, red, gray };
QColor remoteSystemColor(RemoteSystemColor color, RemoteColorScheme scheme = RemoteColorScheme::dark);

// The foreground and fill levels views layer on the window background.
enum class RemoteForeground { primary, secondary, tertiary, quaternary };
QColor remoteForegroundColor(RemoteForeground level, RemoteColorScheme scheme = RemoteColorScheme::dark);
// The accent for rings, marks and tints.
QColor remoteAccentColor(RemoteColorScheme scheme = RemoteColorScheme::dark);
// The accent for text and links on the window and controls: the tint itself
// is too dark to read there.
QColor remoteAccentTextColor(RemoteColorScheme scheme = RemoteColorScheme::dark);
// The accent behind white text: selections and prominent buttons.
QColor remoteAccentFillColor(RemoteColorScheme scheme = RemoteColorScheme::dark);
// The edge of a control that has no fill of its own (an unchecked box, a
// field, a scroll bar's handle) against the window or a control's background.
QColor remoteControlBoundaryColor(RemoteColorScheme scheme = RemoteColorScheme::dark);
// Text of a disabled control: quieter than the secondary colour, and still
// readable on the window and on a disabled button.
QColor remoteDisabledTextColor(RemoteColorScheme scheme = RemoteColorScheme::dark);
// The window's button fill, enabled and disabled.
QColor remoteButtonColor(bool enabled, RemoteColorScheme scheme = RemoteColorScheme::dark);
QColor remoteWindowBackgroundColor(RemoteColorScheme scheme = RemoteColorScheme::dark);
// Behind controls and tiles.
QColor remoteControlBackgroundColor(RemoteColorScheme scheme = RemoteColorScheme::dark);
// Behind text fields and pictures' placeholders.
QColor remoteTextBackgroundColor(RemoteColorScheme scheme = RemoteColorScheme::dark);

// The colour at `opacity` times its own alpha.
QColor remoteWithOpacity(QColor color, double opacity);
// sRGB grey of the given white level, opaque.
QColor remoteWhiteLevel(double level);

// `over` painted on the opaque `under`, as one opaque colour.
QColor remoteCompositedColor(const QColor& over, const QColor& under);

// Black or white, whichever reads on the background: black above a relative
// luminance of 0.179. A colour with no sRGB form counts as black.
QColor readableForegroundColor(const QColor& background);

// The one red of every black-out control, badge and banner.
const QColor& makeBlackoutTint();

// The device palette by tint slot: blue, orange, green, purple, pink, teal,
// yellow, indigo.
QColor remoteDevicePaletteColor(std::size_t slot, RemoteColorScheme scheme = RemoteColorScheme::dark);
// A device's colour from its id, the same on every run; the secondary
// colour for an empty id.
QColor deviceTintColor(std::string_view deviceID, RemoteColorScheme scheme = RemoteColorScheme::dark);

// The colour as the wire carries it: sRGB components clamped to 0…1; white
// when it has no sRGB form.
WireColorRGBA makeWireColorRGBA(const QColor& color);

// The platform's named text styles, sized for a desktop screen.
enum class RemoteTextStyle { title, headline, body, callout, subheadline, caption, caption2 };
QFont remoteFont(RemoteTextStyle style, QFont::Weight weight = QFont::Normal);
// The style with digits of one width, for counters that tick.
QFont remoteMonospacedDigitFont(RemoteTextStyle style, QFont::Weight weight = QFont::Normal);
// `font` with `size` taken from `sizeOf` times `factor`, in the unit `sizeOf` is sized in: the styles above are
// sized in pixels, and a pixel-sized font reports no point size to scale.
QFont remoteScaledFont(QFont font, const QFont& sizeOf, double factor);
inline QFont remoteScaledFont(const QFont& font, double factor) {
    return remoteScaledFont(font, font, factor);
}

}  // namespace vesk
