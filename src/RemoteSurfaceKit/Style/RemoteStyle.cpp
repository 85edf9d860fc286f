#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"

#include "RemoteSurfaceModel/Presentation/RemoteDevicePresentation.hpp"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace vesk {

namespace {

struct RemoteSchemePair {
    QRgb light;
    QRgb dark;
};

QColor remoteStylePick(const RemoteSchemePair& pair, RemoteColorScheme scheme) {
    return QColor::fromRgb(scheme == RemoteColorScheme::dark ? pair.dark : pair.light);
}

double remoteStyleLinear(double component) {
    return component <= 0.04045 ? component / 12.92 : std::pow((component + 0.055) / 1.055, 2.4);
}

}  // namespace

RemoteColorScheme remoteColorScheme(const QWidget* widget) {
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    return palette.color(QPalette::Window).lightness() < 128 ? RemoteColorScheme::dark : RemoteColorScheme::light;
}

QColor remoteSystemColor(RemoteSystemColor color, RemoteColorScheme scheme) {
    static constexpr std::array<RemoteSchemePair, 10> colors{{
        {qRgb(0, 122, 255), qRgb(10, 132, 255)},     // blue
        {qRgb(255, 149, 0), qRgb(255, 159, 10)},     // orange
        {qRgb(40, 205, 65), qRgb(50, 215, 75)},      // green
        {qRgb(175, 82, 222), qRgb(191, 90, 242)},    // purple
        {qRgb(255, 45, 85), qRgb(255, 55, 95)},      // pink
        {qRgb(48, 176, 199), qRgb(64, 200, 224)},    // teal
        {qRgb(255, 204, 0), qRgb(255, 214, 10)},     // yellow
        {qRgb(88, 86, 214), qRgb(94, 92, 230)},      // indigo
        {qRgb(255, 59, 48), qRgb(255, 100, 90)},     // red: light enough to read as text on the dark window
        {qRgb(142, 142, 147), qRgb(152, 152, 157)},  // gray
    }};
    return remoteStylePick(colors[static_cast<std::size_t>(color)], scheme);
}

QColor remoteForegroundColor(RemoteForeground level, RemoteColorScheme scheme) {
    const bool dark = scheme == RemoteColorScheme::dark;
    QColor color = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    switch (level) {
        case RemoteForeground::primary:
            color.setAlphaF(dark ? 0.88f : 0.85f);
            break;
        case RemoteForeground::secondary:
            color.setAlphaF(dark ? 0.58f : 0.5f);
            break;
        case RemoteForeground::tertiary:
            color.setAlphaF(dark ? 0.3f : 0.26f);
            break;
        case RemoteForeground::quaternary:
            color.setAlphaF(dark ? 0.12f : 0.1f);
            break;
    }
    return color;
}

QColor remoteAccentColor(RemoteColorScheme scheme) {
    return remoteSystemColor(RemoteSystemColor::blue, scheme);
}

QColor remoteAccentTextColor(RemoteColorScheme scheme) {
    return remoteStylePick({qRgb(0, 94, 200), qRgb(100, 170, 255)}, scheme);
}

QColor remoteAccentFillColor(RemoteColorScheme scheme) {
    return remoteStylePick({qRgb(0, 94, 200), qRgb(0, 96, 204)}, scheme);
}

QColor remoteControlBoundaryColor(RemoteColorScheme scheme) {
    return remoteStylePick({qRgb(118, 118, 122), qRgb(130, 130, 134)}, scheme);
}

QColor remoteDisabledTextColor(RemoteColorScheme scheme) {
    return remoteStylePick({qRgb(112, 112, 116), qRgb(155, 155, 160)}, scheme);
}

QColor remoteButtonColor(bool enabled, RemoteColorScheme scheme) {
    if (enabled) return remoteStylePick({qRgb(250, 250, 250), qRgb(58, 58, 62)}, scheme);
    return remoteStylePick({qRgb(228, 228, 230), qRgb(48, 48, 52)}, scheme);
}

QColor remoteWindowBackgroundColor(RemoteColorScheme scheme) {
    return remoteStylePick({qRgb(236, 236, 236), qRgb(38, 38, 40)}, scheme);
}

QColor remoteControlBackgroundColor(RemoteColorScheme scheme) {
    return remoteStylePick({qRgb(255, 255, 255), qRgb(30, 30, 32)}, scheme);
}

QColor remoteTextBackgroundColor(RemoteColorScheme scheme) {
    return remoteStylePick({qRgb(255, 255, 255), qRgb(30, 30, 30)}, scheme);
}

QColor remoteWithOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QColor remoteWhiteLevel(double level) {
    return QColor::fromRgbF(float(level), float(level), float(level), 1.0f);
}

QColor remoteCompositedColor(const QColor& over, const QColor& under) {
    const QColor top = over.toRgb();
    const QColor bottom = under.toRgb();
    const double alpha = top.alphaF();
    const auto mix = [alpha](double a, double b) { return static_cast<float>(alpha * a + (1 - alpha) * b); };
    return QColor::fromRgbF(mix(top.redF(), bottom.redF()), mix(top.greenF(), bottom.greenF()),
                            mix(top.blueF(), bottom.blueF()), 1.0f);
}

QColor readableForegroundColor(const QColor& background) {
    const QColor rgb = background.isValid() ? background.toRgb() : QColor(Qt::black);
    const double luminance = 0.2126 * remoteStyleLinear(rgb.redF()) + 0.7152 * remoteStyleLinear(rgb.greenF()) +
                             0.0722 * remoteStyleLinear(rgb.blueF());
    return luminance > 0.179 ? QColor(Qt::black) : QColor(Qt::white);
}

const QColor& makeBlackoutTint() {
    static const QColor tint = QColor::fromRgbF(0.78f, 0.13f, 0.11f, 1.0f);
    return tint;
}

QColor remoteDevicePaletteColor(std::size_t slot, RemoteColorScheme scheme) {
    static constexpr std::array<RemoteSystemColor, RemoteDevicePresentation::tintSlotCount> palette{
        RemoteSystemColor::blue, RemoteSystemColor::orange, RemoteSystemColor::green,  RemoteSystemColor::purple,
        RemoteSystemColor::pink, RemoteSystemColor::teal,   RemoteSystemColor::yellow, RemoteSystemColor::indigo};
    return remoteSystemColor(palette[slot % palette.size()], scheme);
}

QColor deviceTintColor(std::string_view deviceID, RemoteColorScheme scheme) {
    const std::optional<std::size_t> slot = RemoteDevicePresentation::tintSlot(deviceID);
    if (!slot) return remoteForegroundColor(RemoteForeground::secondary, scheme);
    return remoteDevicePaletteColor(*slot, scheme);
}

WireColorRGBA makeWireColorRGBA(const QColor& color) {
    if (!color.isValid()) return WireColorRGBA::make(1, 1, 1, 1);
    // Extended-range colours keep components outside 0…1 until the wire clamps them.
    const QColor rgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    return WireColorRGBA::make(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

QFont remoteFont(RemoteTextStyle style, QFont::Weight weight) {
    QFont font = QApplication::font();
    int pixels = 13;
    switch (style) {
        case RemoteTextStyle::title:
            pixels = 22;
            break;
        case RemoteTextStyle::headline:
            pixels = 14;
            if (weight == QFont::Normal) weight = QFont::Bold;
            break;
        case RemoteTextStyle::body:
            pixels = 14;
            break;
        case RemoteTextStyle::callout:
            pixels = 13;
            break;
        case RemoteTextStyle::subheadline:
            pixels = 12;
            break;
        case RemoteTextStyle::caption:
            pixels = 11;
            break;
        case RemoteTextStyle::caption2:
            pixels = 10;
            break;
    }
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QFont remoteScaledFont(QFont font, const QFont& sizeOf, double factor) {
    if (sizeOf.pixelSize() > 0) {
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(sizeOf.pixelSize() * factor))));
    } else if (sizeOf.pointSizeF() > 0) {
        font.setPointSizeF(sizeOf.pointSizeF() * factor);
    }
    return font;
}

QFont remoteMonospacedDigitFont(RemoteTextStyle style, QFont::Weight weight) {
    // Qt 6.4 cannot ask a face for its tabular figures; the UI faces of the
    // desktop (DejaVu Sans, Cantarell, Noto Sans) draw digits of one width already.
    return remoteFont(style, weight);
}

}  // namespace vesk
