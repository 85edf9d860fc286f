/*
 * Turns mouse, key and assistive input into finished wire gestures, without touching a widget or
 * sending anything itself. Each handler fills an Effects value that the caller carries out. A
 * mouse touch runs press, drag, release and shares its start, last point, sender and permission
 * check through the active fields, while the keyboard works from its own point. Positions are kept
 * as fractions of the fitted picture, so a resize between two inputs does not shift them on the
 * picture.
 */
#include "RemoteSurfaceModel/Commands/RemoteStreamTouchCapture.hpp"

#include "RemoteSurfaceModel/Presentation/RemoteMonitorGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// Takes fractions of the picture, not widget coordinates. Equal start and end points make a tap.
WireGesture remoteStreamTouchCaptureGesture(QPointF start, QPointF end) {
    return WireGesture{WireGesture::Ended{WirePoint::make(start.x(), start.y()), WirePoint::make(end.x(), end.y())}};
}

// Borrows the limits of WirePoint::make, so the keyboard point is held to the same limits as the
// points that go into a gesture.
QPointF remoteStreamTouchCaptureClampedUnit(QPointF point) {
    const WirePoint clamped = WirePoint::make(point.x(), point.y());
    return {clamped.x, clamped.y};
}

}  // namespace

std::optional<QRectF> aspectFitContentRect(QSizeF container, QSizeF content) {
    // Passing four doubles picks the RemoteMonitorGeometry overload, so this is not a call to
    // itself.
    const std::optional<RemoteFitRect> rect =
        aspectFitContentRect(container.width(), container.height(), content.width(), content.height());
    if (!rect) return std::nullopt;
    return QRectF(rect->x, rect->y, rect->width, rect->height);
}

std::optional<QPointF> normalizedContentPoint(bool clamp, QPointF point, QSizeF container, QSizeF content) {
    const std::optional<RemoteUnitPoint> unit = normalizedContentPoint(
        clamp, point.x(), point.y(), container.width(), container.height(), content.width(), content.height());
    if (!unit) return std::nullopt;
    return QPointF(unit->x, unit->y);
}

void RemoteStreamTouchCapture::configureCapture(const std::string& identity, CanCapture canCapture) {
    // The new check is asked here, before it replaces the stored one. An empty function means
    // capture is allowed.
    if (identity != captureIdentity_ || (canCapture && !canCapture())) dropTouch();
    captureIdentity_ = identity;
    canCapture_ = std::move(canCapture);
}

void RemoteStreamTouchCapture::focusGained(bool byMouse) {
    keyboardCursorWanted_ = !byMouse;
}

void RemoteStreamTouchCapture::dropTouch() {
    active_ = false;
    activeSender_.reset();
    activeCanCapture_.reset();
}

RemoteStreamTouchCapture::Effects RemoteStreamTouchCapture::mousePress(QPointF point, QSizeF bounds) {
    Effects effects;
    // Runs before the checks, so even a press that is then refused ends the touch before it.
    dropTouch();
    if (!canCaptureNow() || !sendTouch_) return effects;
    // A click on the letterbox bars neither focuses nor touches.
    const std::optional<QPointF> pressed = normalizedContentPoint(false, point, bounds, contentSize_);
    if (!pressed) return effects;
    effects.takeFocus = true;
    effects.cursorChanged = true;
    keyboardCursorWanted_ = false;
    // The keyboard cursor moves to the press, so later arrow keys go on from the place last
    // clicked.
    keyboardPoint_ = *pressed;
    active_ = true;
    // The touch keeps its own copies of the check and the sender. A setSender call during the drag
    // therefore does not redirect this gesture; it takes effect from the next one.
    activeCanCapture_ = canCapture_;
    activeSender_ = sendTouch_;
    startNormalized_ = lastNormalized_ = *pressed;
    return effects;
}

void RemoteStreamTouchCapture::mouseDrag(QPointF point, QSizeF bounds) {
    if (!active_) return;
    // An engaged optional holding an empty function means there is nothing to ask, and the drag
    // goes on.
    if (activeCanCapture_ && (!*activeCanCapture_ || (*activeCanCapture_)())) {
        if (std::optional<QPointF> moved = normalizedContentPoint(true, point, bounds, contentSize_)) {
            lastNormalized_ = *moved;
        }
    } else {
        dropTouch();
    }
}

RemoteStreamTouchCapture::Effects RemoteStreamTouchCapture::mouseRelease(QPointF point, QSizeF bounds) {
    Effects effects;
    if (!active_) return effects;
    if (!activeCanCapture_ || (*activeCanCapture_ && !(*activeCanCapture_)())) {
        dropTouch();
        return effects;
    }
    // If the content no longer has a fitted rect at release, the swipe ends at the last point the
    // drag recorded.
    const QPointF end = normalizedContentPoint(true, point, bounds, contentSize_).value_or(lastNormalized_);
    // Sender and start are copied out first because dropTouch resets the active sender. The touch
    // is thus already over when the caller gets the gesture to send.
    Sender sender = activeSender_ ? *activeSender_ : Sender();
    const QPointF start = startNormalized_;
    dropTouch();
    if (sender) effects.send = Send{std::move(sender), remoteStreamTouchCaptureGesture(start, end)};
    effects.tapRing = point;
    return effects;
}

RemoteStreamTouchCapture::Effects RemoteStreamTouchCapture::keyPress(int key, Qt::KeyboardModifiers modifiers,
                                                                     QSizeF bounds) {
    Effects effects;
    // Shift is left out on purpose of this test, since below it turns an arrow key into a swipe.
    if (modifiers.testAnyFlags(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        effects.passKeyOn = true;
        return effects;
    }
    const bool isReturn = key == Qt::Key_Return || key == Qt::Key_Enter;
    QPointF direction;
    switch (key) {
        case Qt::Key_Left:
            direction = {-1, 0};
            break;
        case Qt::Key_Right:
            direction = {1, 0};
            break;
        case Qt::Key_Down:
            direction = {0, 1};
            break;
        case Qt::Key_Up:
            direction = {0, -1};
            break;
        default:
            if (!isReturn) {
                effects.passKeyOn = true;
                return effects;
            }
    }
    // From here the key belongs to the overlay, so the cursor appears even if capture is refused
    // further down.
    if (!keyboardCursorWanted_) {
        keyboardCursorWanted_ = true;
        effects.cursorChanged = true;
    }
    if (isReturn) {
        // A mouse touch in progress keeps Return from sending a second gesture in the middle of
        // it.
        if (active_ || !canCaptureNow() || !sendTouch_) return effects;
        const QPointF at = remoteStreamTouchCaptureClampedUnit(keyboardPoint_);
        effects.send = Send{*sendTouch_, remoteStreamTouchCaptureGesture(at, at)};
        effects.tapRing = keyboardCursorCenter(bounds);
        return effects;
    }
    if (!canCaptureNow()) return effects;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const double step = shift ? shiftArrowStep : arrowStep;
    // From the centre, Right gives (0.55, 0.5), while Shift and Right gives (0.85, 0.5).
    const QPointF moved = remoteStreamTouchCaptureClampedUnit(keyboardPoint_ + direction * step);
    // The swipe starts at the keyboard point and leaves it there, so repeated presses send the
    // same swipe again.
    if (shift) {
        if (active_ || !sendTouch_) return effects;
        effects.send = Send{
            *sendTouch_, remoteStreamTouchCaptureGesture(remoteStreamTouchCaptureClampedUnit(keyboardPoint_), moved)};
        return effects;
    }
    // When clamping leaves the point where it was, nothing is announced, but the cursor is still
    // redrawn.
    if (moved != keyboardPoint_) {
        keyboardPoint_ = moved;
        effects.valueChanged = true;
        effects.announcement = cursorDescription();
    }
    effects.cursorChanged = true;
    return effects;
}

RemoteStreamTouchCapture::Effects RemoteStreamTouchCapture::assistivePress(QSizeF bounds) {
    Effects effects;
    if (active_ || !canCaptureNow() || !sendTouch_) return effects;
    effects.send = Send{*sendTouch_, remoteStreamTouchCaptureGesture({0.5, 0.5}, {0.5, 0.5})};
    effects.tapRing = QPointF(bounds.width() / 2, bounds.height() / 2);
    effects.handled = true;
    return effects;
}

std::optional<QRectF> RemoteStreamTouchCapture::keyboardCursorRect(QSizeF bounds, bool hasFocus) const {
    if (!hasFocus || !keyboardCursorWanted_ || !aspectFitContentRect(bounds, contentSize_)) return std::nullopt;
    const QPointF center = keyboardCursorCenter(bounds);
    const double radius = cursorDiameter / 2;
    return QRectF(center.x() - radius, center.y() - radius, cursorDiameter, cursorDiameter);
}

// With a fitted rect from left 100 and 200 wide, a keyboard x of 0.25 lands at 150. Without a rect
// the middle of the bounds stands in.
QPointF RemoteStreamTouchCapture::keyboardCursorCenter(QSizeF bounds) const {
    const std::optional<QRectF> rect = aspectFitContentRect(bounds, contentSize_);
    if (!rect) return QPointF(bounds.width() / 2, bounds.height() / 2);
    return QPointF(rect->left() + rect->width() * keyboardPoint_.x(),
                   rect->top() + rect->height() * keyboardPoint_.y());
}

std::string RemoteStreamTouchCapture::cursorDescription() const {
    // Halves round away from zero.
    return "Cursor at " + std::to_string(std::lround(keyboardPoint_.x() * 100)) + " percent across, " +
           std::to_string(std::lround(keyboardPoint_.y() * 100)) + " percent down";
}

}  // namespace vesk
