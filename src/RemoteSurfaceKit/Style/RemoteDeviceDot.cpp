#include "RemoteSurfaceKit/Style/RemoteDeviceDot.hpp"

#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"

#include <QPainter>
#include <QPen>

namespace vesk {

RemoteDeviceDot::RemoteDeviceDot(int diameter, Rim rim, QWidget* parent) : QWidget(parent), rim_(rim) {
    setFixedSize(diameter, diameter);
}

void RemoteDeviceDot::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void RemoteDeviceDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawEllipse(QRectF(rect()));
    if (rim_ == Rim::onLightScheme && remoteColorScheme(this) == RemoteColorScheme::light) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(
            remoteWithOpacity(remoteForegroundColor(RemoteForeground::primary, RemoteColorScheme::light), 0.25), 1));
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

}  // namespace vesk
