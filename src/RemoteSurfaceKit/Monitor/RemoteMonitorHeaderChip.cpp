#include "RemoteSurfaceKit/Monitor/RemoteMonitorHeaderChip.hpp"

#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace vesk {

namespace {

constexpr int chipHorizontalPadding = 6;
constexpr int chipVerticalPadding = 2;
constexpr int chipSymbolSize = 14;

}  // namespace

RemoteMonitorHeaderChip::RemoteMonitorHeaderChip(QWidget* parent) : QWidget(parent) {
    setFont(remoteFont(RemoteTextStyle::caption2, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void RemoteMonitorHeaderChip::setContent(const QString& text, const QColor& color,
                                         std::optional<std::string> fallbackSymbol) {
    if (text == text_ && color == color_ && fallbackSymbol == fallbackSymbol_) return;
    text_ = text;
    color_ = color;
    fallbackSymbol_ = std::move(fallbackSymbol);
    updateGeometry();
    update();
}

int RemoteMonitorHeaderChip::fullWidth() const {
    return QFontMetrics(font()).horizontalAdvance(text_) + 2 * chipHorizontalPadding;
}

void RemoteMonitorHeaderChip::setCompact(bool compact) {
    if (compact == compact_) return;
    compact_ = compact;
    updateGeometry();
    update();
}

QSize RemoteMonitorHeaderChip::sizeHint() const {
    const int height = QFontMetrics(font()).height() + 2 * chipVerticalPadding;
    if (compact_ && fallbackSymbol_) return {chipSymbolSize + 2, height};
    return {fullWidth(), height};
}

QSize RemoteMonitorHeaderChip::minimumSizeHint() const {
    const int height = QFontMetrics(font()).height() + 2 * chipVerticalPadding;
    if (fallbackSymbol_) return {chipSymbolSize + 2, height};
    // A chip without a symbol gives way to the name beside it: cut to its first letter.
    const QFontMetrics metrics(font());
    return {std::min(fullWidth(), metrics.horizontalAdvance(text_.left(1) + QChar(0x2026)) + 2 * chipHorizontalPadding),
            height};
}

bool RemoteMonitorHeaderChip::showsSymbolOnly() const {
    return fallbackSymbol_ && (compact_ || width() < fullWidth());
}

void RemoteMonitorHeaderChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (showsSymbolOnly()) {
        const QPixmap symbol = RemoteSymbolIcons::pixmap(*fallbackSymbol_, color_, chipSymbolSize, devicePixelRatioF());
        painter.drawPixmap((width() - chipSymbolSize) / 2, (height() - chipSymbolSize) / 2, symbol);
        return;
    }
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(remoteWithOpacity(color_, 0.18));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.setPen(remoteColorScheme(this) == RemoteColorScheme::dark
                       ? QColor(Qt::white)
                       : remoteForegroundColor(RemoteForeground::primary, RemoteColorScheme::light));
    painter.drawText(rect(), Qt::AlignCenter,
                     QFontMetrics(font()).elidedText(text_, Qt::ElideRight, width() - 2 * chipHorizontalPadding));
}

}  // namespace vesk
