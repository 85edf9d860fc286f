#include "RemoteSurfaceKit/Style/RemoteBlackScreenBadge.hpp"

#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace vesk {

namespace {

constexpr int badgeHorizontalPadding = 6;
constexpr int badgeVerticalPadding = 2;
constexpr int badgeIconGap = 4;

}  // namespace

RemoteBlackScreenBadge::RemoteBlackScreenBadge(QWidget* parent) : QWidget(parent) {
    setFont(remoteFont(RemoteTextStyle::caption, QFont::DemiBold));
    setAccessibleName(remoteQString(text));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize RemoteBlackScreenBadge::sizeHint() const {
    const QFontMetrics metrics(font());
    const int iconSize = metrics.height();
    const int width =
        badgeHorizontalPadding * 2 + iconSize + badgeIconGap + metrics.horizontalAdvance(remoteQString(text));
    return {width, metrics.height() + badgeVerticalPadding * 2};
}

void RemoteBlackScreenBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(makeBlackoutTint());
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);

    const QFontMetrics metrics(font());
    const int iconSize = metrics.height() - 2;
    const QPixmap icon = RemoteSymbolIcons::pixmap(symbol, Qt::white, iconSize, devicePixelRatioF());
    int x = badgeHorizontalPadding;
    if (!icon.isNull()) painter.drawPixmap(x, (height() - iconSize) / 2, icon);
    x += metrics.height() + badgeIconGap;
    painter.setPen(Qt::white);
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, remoteQString(text));
}

}  // namespace vesk
