#pragma once

#include "RemoteWireProtocol/WireGesture.hpp"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <Qt>

#include <functional>
#include <optional>
#include <string>

namespace vesk {

// The fit of RemoteMonitorGeometry in Qt's types, for the capture widget.
std::optional<QRectF> aspectFitContentRect(QSizeF container, QSizeF content);

// A point measured from the container's top-left as fractions of the fitted
// content rect. Without clamping a point outside the rect (edges are inside)
// gives none; with clamping it is first moved into the rect.
std::optional<QPointF> normalizedContentPoint(bool clamp, QPointF point, QSizeF container, QSizeF content);

// The capture logic of a monitor tile's touch overlay without the widget: the
// widget feeds it presses, drags, releases, keys and the assistive press in
// its own top-down coordinates and carries out what comes back. The phone
// only ever gets finished gestures: a click is a tap, a drag a swipe from the
// press to the release.
class RemoteStreamTouchCapture {
public:
    using Sender = std::function<void(const WireGesture&)>;
    using CanCapture = std::function<bool()>;

    static constexpr double cursorDiameter = 26;
    static constexpr double tapRingDiameter = 28;
    static constexpr double arrowStep = 0.05;
    static constexpr double shiftArrowStep = 0.35;

    struct Send {
        Sender sender;
        WireGesture gesture;
    };

    // What the widget does after one input, in this order: take focus, send,
    // redraw the cursor, post the accessibility value change and the
    // announcement, draw the tap ring (not under Reduce Motion).
    struct Effects {
        bool takeFocus = false;
        std::optional<Send> send;
        bool cursorChanged = false;
        bool valueChanged = false;
        std::optional<std::string> announcement;
        std::optional<QPointF> tapRing;
        // A key the overlay does not use goes on to the widget's parent.
        bool passKeyOn = false;
        // The assistive press's answer.
        bool handled = false;
    };

    void setContentSize(QSizeF size) { contentSize_ = size; }
    void setSender(std::optional<Sender> sender) { sendTouch_ = std::move(sender); }
    // A new identity, or capture not allowed now, drops the touch in progress.
    void configureCapture(const std::string& identity, CanCapture canCapture);

    // Focus by mouse shows no cursor ring until the first arrow or Return;
    // focus by keyboard shows it at once.
    void focusGained(bool byMouse);
    void focusLost() { keyboardCursorWanted_ = false; }
    void leftWindow() { dropTouch(); }

    Effects mousePress(QPointF point, QSizeF bounds);
    void mouseDrag(QPointF point, QSizeF bounds);
    Effects mouseRelease(QPointF point, QSizeF bounds);
    Effects keyPress(int key, Qt::KeyboardModifiers modifiers, QSizeF bounds);
    // Taps the middle of the picture, wherever the cursor is.
    Effects assistivePress(QSizeF bounds);

    // The ring's rect, none while it is hidden.
    std::optional<QRectF> keyboardCursorRect(QSizeF bounds, bool hasFocus) const;
    QPointF keyboardCursorCenter(QSizeF bounds) const;
    std::string cursorDescription() const;

    bool isActive() const { return active_; }
    QPointF keyboardPoint() const { return keyboardPoint_; }

private:
    void dropTouch();
    bool canCaptureNow() const { return !canCapture_ || canCapture_(); }

    QSizeF contentSize_{0, 0};
    std::optional<Sender> sendTouch_;
    bool active_ = false;
    std::string captureIdentity_;
    CanCapture canCapture_;
    std::optional<CanCapture> activeCanCapture_;
    std::optional<Sender> activeSender_;
    QPointF startNormalized_{0, 0};
    QPointF lastNormalized_{0, 0};
    QPointF keyboardPoint_{0.5, 0.5};
    bool keyboardCursorWanted_ = false;
};

}  // namespace vesk
