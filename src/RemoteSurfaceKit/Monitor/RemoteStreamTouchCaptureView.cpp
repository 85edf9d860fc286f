/*
 * Turns pointer, key and screen reader input on the live picture into remote touches, and paints
 * the cursor ring and the fading tap ring over it. The handlers pass each event with the view's
 * current size to capture_, which decides what it means. Press, release, key and assistive input
 * come back as Effects, and carryOut is where those effects reach focus, the sender, assistive
 * technology, the announcer and the screen. The owner must call configure before there is a
 * picture size, a sender or a liveness check to work with.
 */
#include "RemoteSurfaceKit/Monitor/RemoteStreamTouchCaptureView.hpp"

#include "RemoteSurfaceKit/Style/RemoteAnnouncer.hpp"
#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceKit/Style/RemoteReduceMotion.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace vesk {

namespace {

// The overlay as assistive technology sees it: a button whose value is the
// cursor and whose press taps the middle of the picture.
class RemoteTouchCaptureAccessible final : public QAccessibleWidget {
public:
    explicit RemoteTouchCaptureAccessible(RemoteStreamTouchCaptureView* view)
        : QAccessibleWidget(view, QAccessible::Button) {}

    // Null while the view is being torn down: a screen reader may still read the element then.
    RemoteStreamTouchCaptureView* view() const { return qobject_cast<RemoteStreamTouchCaptureView*>(widget()); }

    // Qt may ask for the element after the derived part of the view is destroyed. The cast in
    // view() then gives null, and the element reports itself invalid.
    bool isValid() const override { return QAccessibleWidget::isValid() && view() != nullptr; }
    QString text(QAccessible::Text kind) const override {
        switch (kind) {
            case QAccessible::Value:
                return view() ? view()->cursorDescription() : QString();
            case QAccessible::Help:
                return remoteQString(RemoteStreamTouchCaptureView::helpText);
            default:
                return QAccessibleWidget::text(kind);
        }
    }
    QStringList actionNames() const override { return {pressAction()}; }
    // Press is the one action listed, so any other name is ignored rather than handed to the base
    // class.
    void doAction(const QString& actionName) override {
        if (actionName == pressAction() && view()) view()->accessibilityPress();
    }
};

// Qt offers a factory objects of other classes too. Null means not handled here, and the exact
// name match is what justifies the static_cast.
QAccessibleInterface* remoteTouchCaptureAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("vesk::RemoteStreamTouchCaptureView") && object && object->isWidgetType()) {
        return new RemoteTouchCaptureAccessible(static_cast<RemoteStreamTouchCaptureView*>(object));
    }
    return nullptr;
}

constexpr double tapRingSeconds = 0.45;

}  // namespace

RemoteStreamTouchCaptureView::RemoteStreamTouchCaptureView(RemoteAnnouncer* announcer, QWidget* parent)
    : QWidget(parent), announcer_(announcer) {
    setProperty(focusProperty, true);
    // A static local runs its initializer once per process, so the first view installs the factory
    // for all later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(remoteTouchCaptureAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    // Tab reaches it; a click focuses it only on the picture (see mousePressEvent).
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleDescription(remoteQString(helpText));
}

RemoteStreamTouchCaptureView::~RemoteStreamTouchCaptureView() = default;

// Called again whenever the monitor refreshes a live picture. The identity joins target, stream
// and continuity generation, such as "phone:3:1", so it changes when any of them does. An empty
// sender is stored as nullopt, and a missing identifier clears the object name.
void RemoteStreamTouchCaptureView::configure(QSizeF contentSize, RemoteStreamTouchCapture::Sender sendTouch,
                                             const std::string& captureIdentity,
                                             RemoteStreamTouchCapture::CanCapture canCapture,
                                             const QString& accessibilityName,
                                             const std::optional<QString>& accessibilityID) {
    capture_.setContentSize(contentSize);
    capture_.configureCapture(captureIdentity, std::move(canCapture));
    capture_.setSender(sendTouch ? std::optional<RemoteStreamTouchCapture::Sender>(std::move(sendTouch))
                                 : std::nullopt);
    setAccessibleName(accessibilityName);
    setObjectName(accessibilityID.value_or(QString()));
    update();
}

QString RemoteStreamTouchCaptureView::cursorDescription() const {
    return remoteQString(capture_.cursorDescription());
}

// The effects are carried out whether or not the press was handled; the result only reports it.
bool RemoteStreamTouchCaptureView::accessibilityPress() {
    const RemoteStreamTouchCapture::Effects effects = capture_.assistivePress(size());
    carryOut(effects);
    return effects.handled;
}

std::optional<QPointF> RemoteStreamTouchCaptureView::tapRingCenter() const {
    if (!tapRing_) return std::nullopt;
    return tapRingCenter_;
}

bool RemoteStreamTouchCaptureView::showsCursorRing() const {
    return capture_.keyboardCursorRect(size(), hasFocus()).has_value();
}

// Focus comes first: setFocus can run focusInEvent at once, so capture_ hears of the mouse focus
// before the gesture is sent. The gesture goes to the sender carried in the effects, not to one
// looked up again here.
void RemoteStreamTouchCaptureView::carryOut(const RemoteStreamTouchCapture::Effects& effects) {
    if (effects.takeFocus && !hasFocus()) setFocus(Qt::MouseFocusReason);
    if (effects.send && effects.send->sender) effects.send->sender(effects.send->gesture);
    if (effects.valueChanged) {
        QAccessibleValueChangeEvent event(this, cursorDescription());
        QAccessible::updateAccessibility(&event);
    }
    if (effects.announcement && announcer_) {
        announcer_->announce(remoteQString(*effects.announcement), RemoteAnnouncer::Priority::medium);
    }
    if (effects.tapRing) showTapRing(*effects.tapRing);
    if (effects.cursorChanged || effects.tapRing) update();
}

void RemoteStreamTouchCaptureView::showTapRing(QPointF center) {
    // With reduced motion on, no ring is shown at all, not even a still one.
    if (RemoteReduceMotion::isOn()) return;
    // Two running fades would both write tapRingOpacity_, and the new ring would flicker.
    if (tapRing_) tapRing_->stop();
    tapRingCenter_ = center;
    auto* fade = new QVariantAnimation(this);
    fade->setStartValue(0.9);
    fade->setEndValue(0.0);
    fade->setDuration(static_cast<int>(tapRingSeconds * 1000));
    // OutCubic drops fast and then lingers: halfway, at 225 ms, the opacity is 0.9 * 0.5^3, about
    // 0.11.
    fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        tapRingOpacity_ = value.toDouble();
        update();
    });
    connect(fade, &QVariantAnimation::finished, this, [this] {
        tapRingOpacity_ = 0;
        update();
    });
    tapRing_ = fade;
    // The animation deletes itself when it ends or when a newer tap stops it.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void RemoteStreamTouchCaptureView::paintEvent(QPaintEvent*) {
    const std::optional<QRectF> cursor = capture_.keyboardCursorRect(size(), hasFocus());
    // Both rings can show together; with neither, no painter is opened and the picture below stays
    // uncovered.
    if (!cursor && !(tapRing_ && tapRingOpacity_ > 0)) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    if (cursor) {
        painter.setPen(QPen(remoteAccentColor(), 3));
        painter.drawEllipse(*cursor);
    }
    if (tapRing_ && tapRingOpacity_ > 0) {
        painter.setPen(QPen(remoteWithOpacity(Qt::white, tapRingOpacity_), 2));
        const double radius = RemoteStreamTouchCapture::tapRingDiameter / 2;
        painter.drawEllipse(tapRingCenter_, radius, radius);
    }
}

// Other buttons go to the base class, which lets them travel on to the parent widget.
void RemoteStreamTouchCaptureView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    carryOut(capture_.mousePress(event->position(), size()));
    event->accept();
}

// A drag only updates capture_; no effects are carried out until the release.
void RemoteStreamTouchCaptureView::mouseMoveEvent(QMouseEvent* event) {
    capture_.mouseDrag(event->position(), size());
    event->accept();
}

void RemoteStreamTouchCaptureView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    carryOut(capture_.mouseRelease(event->position(), size()));
    event->accept();
}

void RemoteStreamTouchCaptureView::keyPressEvent(QKeyEvent* event) {
    const RemoteStreamTouchCapture::Effects effects = capture_.keyPress(event->key(), event->modifiers(), size());
    // A key passed on returns before carryOut, so none of its effects happen.
    if (effects.passKeyOn) {
        QWidget::keyPressEvent(event);
        return;
    }
    carryOut(effects);
    event->accept();
}

void RemoteStreamTouchCaptureView::focusInEvent(QFocusEvent* event) {
    // The reason lets capture_ tell a click from Tab or other focus changes.
    capture_.focusGained(event->reason() == Qt::MouseFocusReason);
    update();
    QWidget::focusInEvent(event);
}

void RemoteStreamTouchCaptureView::focusOutEvent(QFocusEvent* event) {
    capture_.focusLost();
    // The cursor ring depends on hasFocus(), so losing focus needs a repaint to remove it.
    update();
    QWidget::focusOutEvent(event);
}

// Also runs when the monitor hides this overlay because the picture is no longer live or touch was
// turned off.
void RemoteStreamTouchCaptureView::hideEvent(QHideEvent* event) {
    // Leaving the screen ends a touch in progress without sending it.
    capture_.leftWindow();
    QWidget::hideEvent(event);
}

}  // namespace vesk
