/*
 * Maps a value in a range to a thumb position on a painted bar and back, and turns pointer, key
 * and accessibility input into value changes. Steps, drags and accessibility sets all end in
 * edit(), which stores the value, repaints and emits valueEdited; setValue() emits nothing, so an
 * owner can push a value in without hearing it back. Painting and dragging share one set of
 * geometry helpers, so the thumb is drawn where the pointer puts it. The focus id joins the shared
 * set on focus in and leaves it on focus out, hide and destruction.
 */
#include "RemoteSurfaceKit/Controls/RemoteGradientTrack.hpp"

#include "RemoteSurfaceKit/Controls/RemoteControlsAccessibility.hpp"
#include "RemoteSurfaceModel/Commands/RemoteKeyRouting.hpp"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vesk {

RemoteGradientTrack::RemoteGradientTrack(const QString& accessibilityLabel, double lower, double upper,
                                         std::vector<QColor> colors, std::optional<double> defaultValue,
                                         std::function<QString(double)> display, QWidget* parent)
    : QWidget(parent),
      label_(accessibilityLabel),
      lower_(lower),
      upper_(upper),
      colors_(std::move(colors)),
      defaultValue_(defaultValue),
      display_(std::move(display)),
      value_(defaultValue.value_or(lower)),
      focusID_(Uuid::random()) {
    RemoteControlsAccessibility::install();
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(accessibilityLabel);
}

// Once the QWidget destructor runs, this class's focusOutEvent can no longer be reached, so the id
// has to leave the set here or it would stay behind.
RemoteGradientTrack::~RemoteGradientTrack() {
    RemoteFocusedControls::remove(focusID_);
}

// The inset counts above and below the track: 20 + 2 * 3 gives a height of 26, which the Fixed
// vertical policy holds.
QSize RemoteGradientTrack::sizeHint() const {
    return {160, static_cast<int>(trackHeight) + 2 * ringInset};
}

QSize RemoteGradientTrack::minimumSizeHint() const {
    return {40, static_cast<int>(trackHeight) + 2 * ringInset};
}

// Stores the value unclamped: one outside the range leaves the thumb at the nearer end, because
// fraction() clamps, while value() still returns it as given.
void RemoteGradientTrack::setValue(double value) {
    if (value == value_) return;
    value_ = value;
    update();
}

// Painting does not depend on the flag, so no repaint is asked for.
void RemoteGradientTrack::setMixed(bool mixed) {
    mixed_ = mixed;
}

void RemoteGradientTrack::setResetAction(const QString& name, std::function<void()> reset) {
    resetName_ = name;
    reset_ = std::move(reset);
}

// Mixed wins over the value, and without a display function the plain number is read out.
QString RemoteGradientTrack::accessibilityValue() const {
    if (mixed_) return QStringLiteral("Mixed");
    return display_ ? display_(value_) : QString::number(value_);
}

// The negated comparison also catches an empty or reversed range and a NaN bound, so the division
// never meets a zero span. For -1 to 1, a value of 0 gives 0.5 and a value of 3 is clamped to 1.
double RemoteGradientTrack::fraction(double value, double lower, double upper) {
    if (!(lower < upper)) return 0;
    return std::clamp((value - lower) / (upper - lower), 0.0, 1.0);
}

// The centre stays half a thumb away from either end. With width 154 and thumb 16 the usable run
// is 138, so the middle of the range lands at 0.5 * 138 + 8 = 77.
double RemoteGradientTrack::thumbCentre(double value, double width, double thumb, double lower, double upper) {
    const double usable = std::max(width - thumb, 1.0);
    return fraction(value, lower, upper) * usable + thumb / 2;
}

// The inverse of thumbCentre(): for width 154 and thumb 16, x = 77 gives (77 - 8) / 138 = 0.5, the
// middle of the range. The outer 8 points at each end give the exact bounds. The floor of 1 on the
// usable run avoids dividing by zero when the track is no wider than the thumb.
double RemoteGradientTrack::valueAt(double x, double width, double thumb, double lower, double upper) {
    const double usable = std::max(width - thumb, 1.0);
    const double f = std::clamp((x - thumb / 2) / usable, 0.0, 1.0);
    if (!(lower < upper)) return lower;
    return lower + (upper - lower) * f;
}

double RemoteGradientTrack::trackWidth() const {
    return std::max(0, width() - 2 * ringInset);
}

// The value is stored before the signal goes out, so a listener that reads value() sees the new
// one, and one that answers with setValue() of the same value returns at once. The signal is sent
// even when the value did not change, as for a step at the end of the range.
void RemoteGradientTrack::edit(double value) {
    value_ = value;
    update();
    emit valueEdited(value);
}

// Only the sign of the direction counts. For -1 to 1 a step is 0.02, so 0.99 goes up to 1 and not
// to 1.01.
void RemoteGradientTrack::stepBy(int direction) {
    if (!isEnabled()) return;
    const double next = direction > 0 ? std::min(value_ + step(), upper_) : std::max(value_ - step(), lower_);
    edit(next);
}

// NaN and infinity are dropped because clamping would not turn NaN into a usable value. The bounds
// are put in order first since std::clamp requires low not above high.
void RemoteGradientTrack::adjustableSet(double value) {
    if (!isEnabled() || !std::isfinite(value)) return;
    edit(std::clamp(value, std::min(lower_, upper_), std::max(lower_, upper_)));
}

// Leaves value_ alone: the thumb moves only when the owner answers with setValue().
void RemoteGradientTrack::reset() {
    if (!isEnabled() || !reset_) return;
    reset_();
}

// The event's x counts from the widget's edge and the geometry from the track's, so the inset
// comes off first.
void RemoteGradientTrack::dragTo(double x) {
    if (!isEnabled()) return;
    edit(valueAt(x - ringInset, trackWidth(), thumbWidth_, lower_, upper_));
}

void RemoteGradientTrack::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    dragTo(event->position().x());
}

// A move event names no single button, so the held ones are tested instead.
void RemoteGradientTrack::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    dragTo(event->position().x());
}

// Qt sends this in place of the second press, so the first click has already edited the value by
// the time the reset runs.
void RemoteGradientTrack::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    reset();
}

// The arrow cases return without the base class, so the event stays accepted and does not travel
// on to the parent.
void RemoteGradientTrack::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Right:
            stepBy(+1);
            return;
        case Qt::Key_Down:
        case Qt::Key_Left:
            stepBy(-1);
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void RemoteGradientTrack::focusInEvent(QFocusEvent* event) {
    RemoteFocusedControls::insert(focusID_);
    update();
    QWidget::focusInEvent(event);
}

void RemoteGradientTrack::focusOutEvent(QFocusEvent* event) {
    RemoteFocusedControls::remove(focusID_);
    update();
    QWidget::focusOutEvent(event);
}

void RemoteGradientTrack::hideEvent(QHideEvent* event) {
    RemoteFocusedControls::remove(focusID_);
    QWidget::hideEvent(event);
}

void RemoteGradientTrack::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = trackWidth();
    const double top = ringInset;
    const double left = ringInset;
    const double middle = top + trackHeight / 2;
    const bool enabled = isEnabled();

    // The bar.
    const QRectF bar(left, middle - 3, w, 6);
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    const std::size_t count = colors_.size();
    for (std::size_t index = 0; index < count; ++index) {
        // Spreads the colours evenly: five of them sit at 0, 0.25, 0.5, 0.75 and 1. A single
        // colour goes to 0, which avoids dividing by zero.
        gradient.setColorAt(count > 1 ? static_cast<double>(index) / static_cast<double>(count - 1) : 0,
                            colors_[index]);
    }
    painter.setOpacity(enabled ? 0.95 : 0.4);
    QPainterPath barPath;
    barPath.addRoundedRect(bar, 3, 3);
    painter.fillPath(barPath, gradient);
    painter.setPen(QPen(QColor(0, 0, 0, 38), 0.5));
    painter.drawPath(barPath);
    // Back to full opacity, or the mark and the thumb would be dimmed along with the bar.
    painter.setOpacity(1);

    // The neutral mark.
    if (defaultValue_) {
        const double x = left + thumbCentre(*defaultValue_, w, thumbWidth_, lower_, upper_);
        painter.fillRect(QRectF(x - 0.5, middle - 6.5, 1, 13), QColor(255, 255, 255, 92));
    }

    // The thumb, with its shadow.
    const double diameter = std::min(thumbWidth_, thumbHeight_);
    const double x = left + thumbCentre(value_, w, thumbWidth_, lower_, upper_);
    const QRectF thumb(x - diameter / 2, middle - diameter / 2, diameter, diameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 56));
    painter.drawEllipse(thumb.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.setBrush(enabled ? QColor(Qt::white) : QColor::fromRgbF(0.7, 0.7, 0.7));
    painter.setPen(QPen(QColor(0, 0, 0, 38), 0.5));
    // The 0.5 pen is centred on the edge, so insetting by 0.25 keeps the outline within the
    // thumb's diameter.
    painter.drawEllipse(thumb.adjusted(0.25, 0.25, -0.25, -0.25));

    // The focus ring.
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        // Inset by 1 because half of the 2-wide pen falls outside the rectangle and would be cut
        // off at the widget's edge.
        painter.drawRoundedRect(QRectF(1, 1, width() - 2, height() - 2), 5, 5);
    }
}

}  // namespace vesk
