/*
 * Paints either a filled dot in the tint's colour or a twelve-spoke spinner, inside a square of
 * fixed size. The setters store the new state and ask for a repaint; paintEvent reads that state
 * and takes the spinner's leading spoke from a looping animation. updateSpinning decides whether
 * the animation runs, and is called when the searching flag changes and when the widget is shown
 * or hidden, so a hidden mark does not animate.
 */
#include "RemoteSurfaceKit/Window/RemoteConnectionStatusMark.hpp"

#include "RemoteSurfaceKit/Style/RemoteReduceMotion.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"

#include <QPainter>
#include <QPen>
#include <QShowEvent>
#include <QVariantAnimation>

#include <cmath>

namespace vesk {

RemoteConnectionStatusMark::RemoteConnectionStatusMark(int dotDiameter, int side, QWidget* parent)
    : QWidget(parent), dotDiameter_(dotDiameter), side_(side), spin_(new QVariantAnimation(this)) {
    setFixedSize(side_, side_);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The integer value rises from 0 to 12 in one second, so each spoke leads for about 83 ms. The
    // end value 12 is folded back to 0 in paintEvent, which joins one loop to the next.
    spin_->setStartValue(0);
    spin_->setEndValue(12);
    spin_->setDuration(1000);
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void RemoteConnectionStatusMark::setTint(RemoteConnectionTint tint) {
    if (tint_ == tint) return;
    tint_ = tint;
    update();
}

void RemoteConnectionStatusMark::setSearching(bool searching) {
    if (searching_ == searching) return;
    searching_ = searching;
    updateSpinning();
    update();
}

QSize RemoteConnectionStatusMark::sizeHint() const {
    return {side_, side_};
}

QColor RemoteConnectionStatusMark::colorOf(RemoteConnectionTint tint) {
    switch (tint) {
        case RemoteConnectionTint::green:
            return remoteSystemColor(RemoteSystemColor::green);
        case RemoteConnectionTint::orange:
            return remoteSystemColor(RemoteSystemColor::orange);
        case RemoteConnectionTint::red:
            return remoteSystemColor(RemoteSystemColor::red);
        case RemoteConnectionTint::secondary:
            break;
    }
    return remoteForegroundColor(RemoteForeground::secondary);
}

void RemoteConnectionStatusMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    if (!searching_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colorOf(tint_));
        painter.drawEllipse(centre, dotDiameter_ / 2.0, dotDiameter_ / 2.0);
        return;
    }
    // Twelve spokes, the leading one brightest, as the platform's small spinner draws them.
    const int lead = spin_->state() == QAbstractAnimation::Running ? spin_->currentValue().toInt() % 12 : 0;
    const double outer = side_ / 2.0 - 0.5;
    const double inner = outer * 0.45;
    QColor colour = remoteForegroundColor(RemoteForeground::primary);
    for (int spoke = 0; spoke < 12; ++spoke) {
        // Steps since this spoke was in the lead: with lead 2, spoke 2 has age 0 (alpha 1.0),
        // spoke 1 has age 1 (0.93) and spoke 3 has age 11 (0.23). Adding 12 keeps the remainder
        // from going negative.
        const int age = (lead - spoke + 12) % 12;
        colour.setAlphaF(static_cast<float>(1.0 - age * 0.07));
        // A side of 14 gives a pen 1.75 wide; below a side of 9.6 the minimum of 1.2 holds.
        QPen pen(colour, std::max(1.2, side_ / 8.0), Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        const double angle = spoke * M_PI / 6.0;
        painter.drawLine(QPointF(centre.x() + inner * std::sin(angle), centre.y() - inner * std::cos(angle)),
                         QPointF(centre.x() + outer * std::sin(angle), centre.y() - outer * std::cos(angle)));
    }
}

void RemoteConnectionStatusMark::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateSpinning();
}

void RemoteConnectionStatusMark::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateSpinning();
}

void RemoteConnectionStatusMark::updateSpinning() {
    // With Reduce Motion on the spinner stands still.
    const bool spin = searching_ && isVisible() && !RemoteReduceMotion::isOn();
    // isVisible() is false until the widget is really on screen, so a search set earlier starts
    // nothing here and showEvent starts it later.
    if (spin && spin_->state() != QAbstractAnimation::Running) spin_->start();
    if (!spin && spin_->state() != QAbstractAnimation::Stopped) spin_->stop();
}

}  // namespace vesk
