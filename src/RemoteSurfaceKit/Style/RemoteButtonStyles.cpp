/*
 * Gives the colours, opacities and rounded plates of two button styles, and a square icon button
 * that paints itself in the first of them. The style functions hold no state: the caller passes
 * tint, pressed and enabled on each paint. Both plate painters restore the painter they are given,
 * so opacity and antialiasing have to be set again for what is drawn on top, as the icon button
 * does for its symbol and focus ring.
 */
#include "RemoteSurfaceKit/Style/RemoteButtonStyles.hpp"

#include "RemoteSurfaceKit/Style/RemotePlainToolTip.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"

#include <QPainter>

#include <utility>

namespace vesk {

namespace RemoteCompactButtonStyle {

QColor plateColor(const std::optional<QColor>& tint, bool pressed) {
    if (tint) return remoteWithOpacity(*tint, pressed ? 0.32 : 0.22);
    return remoteWithOpacity(remoteForegroundColor(RemoteForeground::secondary), pressed ? 0.24 : 0.15);
}

QColor labelColor(const std::optional<QColor>& tint) {
    return tint ? *tint : remoteForegroundColor(RemoteForeground::primary);
}

// Disabled is tested first, so a disabled button has 0.7 whether or not it is held down.
double opacity(bool pressed, bool enabled) {
    if (!enabled) return 0.7;
    return pressed ? 0.82 : 1.0;
}

void paintPlate(QPainter& painter, const QRectF& bounds, const std::optional<QColor>& tint, bool pressed,
                bool enabled) {
    // In the 44 × 44 button the centre is (22, 22), so the plate runs from 6 to 38 across and from
    // 7 to 37 down.
    const QRectF plate(bounds.center().x() - plateWidth / 2, bounds.center().y() - plateHeight / 2, plateWidth,
                       plateHeight);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplied, not set, so that a painter which is already faded stays so. For an opaque tint,
    // pressed comes to 0.32 × 0.82, about 0.26.
    painter.setOpacity(painter.opacity() * opacity(pressed, enabled));
    painter.setPen(Qt::NoPen);
    painter.setBrush(plateColor(tint, pressed));
    painter.drawRoundedRect(plate, plateRadius, plateRadius);
    painter.restore();
}

}  // namespace RemoteCompactButtonStyle

RemoteBarButton::RemoteBarButton(std::string systemName, const QString& help, const QString& identifier,
                                 std::optional<QColor> tint, QWidget* parent)
    : QAbstractButton(parent), systemName_(std::move(systemName)), tint_(std::move(tint)) {
    setRemotePlainToolTip(this, help);
    setAccessibleName(help);
    setObjectName(identifier);
    // The whole square takes clicks, so the target is larger than the plate seen in it.
    setFixedSize(side, side);
    setCursor(Qt::ArrowCursor);
}

void RemoteBarButton::setTint(std::optional<QColor> tint) {
    tint_ = std::move(tint);
    update();
}

void RemoteBarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool pressed = isDown();
    const bool enabled = isEnabled();
    RemoteCompactButtonStyle::paintPlate(painter, rect(), tint_, pressed, enabled);
    // The glyph in the callout size, framed 28 × 30.
    constexpr int glyph = 16;
    // Asked for at the screen's pixel ratio, so that the symbol stays sharp on a scaled display.
    const QPixmap symbol =
        RemoteSymbolIcons::pixmap(systemName_, RemoteCompactButtonStyle::labelColor(tint_), glyph, devicePixelRatioF());
    painter.setOpacity(RemoteCompactButtonStyle::opacity(pressed, enabled));
    // Centred at (44 - 16) / 2 = 14; without a symbol the plate is drawn alone.
    if (!symbol.isNull()) painter.drawPixmap((width() - glyph) / 2, (height() - glyph) / 2, symbol);
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(remoteAccentColor(), 2));
        painter.setBrush(Qt::NoBrush);
        // Runs one pixel outside the plate, from 5 to 39 and from 6 to 38, so the 2-wide pen ends
        // at the plate's edge and does not cover it.
        painter.drawRoundedRect(QRectF(rect()).adjusted(5, 6, -5, -6), RemoteCompactButtonStyle::plateRadius,
                                RemoteCompactButtonStyle::plateRadius);
    }
}

namespace RemoteGoButtonStyle {

// The label is chosen against the system colour at rest, so it does not change while the button is
// pressed. Disabled wins over amber here and in backgroundColor.
QColor labelColor(bool enabled, bool amber) {
    if (!enabled) return remoteForegroundColor(RemoteForeground::primary);
    return readableForegroundColor(amber ? remoteSystemColor(RemoteSystemColor::orange)
                                         : remoteSystemColor(RemoteSystemColor::green));
}

QColor backgroundColor(bool enabled, bool amber, bool pressed) {
    if (!enabled) return remoteWithOpacity(remoteForegroundColor(RemoteForeground::secondary), 0.18);
    // Pressed amber is a darker opaque colour, while pressed green below turns translucent and
    // lets the background through.
    if (amber) return QColor::fromRgbF(pressed ? 0.82f : 1.0f, pressed ? 0.45f : 0.58f, 0.0f, 1.0f);
    QColor green = remoteSystemColor(RemoteSystemColor::green);
    // Made opaque first, so that the resting button hides what is behind it.
    green.setAlphaF(1.0f);
    return pressed ? remoteWithOpacity(green, 0.82) : green;
}

void paintBackground(QPainter& painter, const QRectF& bounds, bool enabled, bool amber, bool pressed) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(backgroundColor(enabled, amber, pressed));
    painter.drawRoundedRect(bounds, cornerRadius, cornerRadius);
    painter.restore();
}

}  // namespace RemoteGoButtonStyle

}  // namespace vesk
