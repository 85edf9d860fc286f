/*
 * Times a press, draws the sweep that shows it and decides on release between the action and a
 * hint. Mouse events pass clock readings and travel to state_, and followProgressTarget then turns
 * the state's progress target into an animation whose values land in progress_ for paintEvent.
 * Disabling or hiding the button ends a press under way without its action. The hint label
 * normally belongs to the window, so hiding and deleting it need steps of their own. An assistive
 * press comes in through the accessible interface defined here and skips the hold state
 * altogether.
 */
#include "RemoteSurfaceKit/Dock/RemoteHoldToConfirmButton.hpp"

#include "RemoteSurfaceKit/Dock/RemoteDockButton.hpp"
#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"
#include "RemoteSurfaceKit/Style/RemotePlainLabel.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyleSheets.hpp"
#include "RemoteSurfaceModel/Commands/RemoteKeyRouting.hpp"
#include "RemoteSurfaceModel/Model/RemoteAXID.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEasingCurve>
#include <QFocusEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>

#include <algorithm>
#include <utility>

namespace vesk {

namespace {

// Multiplies the tint's own alpha: an opaque tint is drawn at 0.4, one at alpha 0.5 at 0.2.
constexpr double holdFillOpacity = 0.4;
constexpr double holdFillRadius = 6;
// Pixels from the button's top edge up to the hint's top edge, so a hint taller than this would
// reach down over the button.
constexpr int hintRise = 34;

// The button as assistive technologies see it: its name, and a press that
// runs the assistive action at once instead of the button's own activation.
class RemoteHoldToConfirmAccessible final : public QAccessibleWidget {
public:
    explicit RemoteHoldToConfirmAccessible(RemoteHoldToConfirmButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    // The widget may still exist when the cast to the button no longer succeeds, so both are
    // checked.
    bool isValid() const override { return QAccessibleWidget::isValid() && button() != nullptr; }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return button() ? button()->accessibilityName() : QString();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // A button that can no longer be reached is reported as disabled, so it is not offered for
        // pressing.
        state.disabled = !button() || button()->isDisabledState() || !button()->isEnabled();
        return state;
    }
    // This list replaces the base class's, leaving press as the one action offered.
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && button()) button()->activateAssistively();
    }

private:
    // Null while the button is being torn down: a screen reader may still read the element then.
    RemoteHoldToConfirmButton* button() const { return qobject_cast<RemoteHoldToConfirmButton*>(widget()); }
};

// Qt asks installed factories by class name, so null for a foreign key leaves other widgets to
// their own interfaces. Qt takes ownership of the interface returned.
QAccessibleInterface* holdToConfirmAccessibleFactory(const QString& key, QObject* object) {
    if (key != QLatin1String(RemoteHoldToConfirmButton::staticMetaObject.className())) return nullptr;
    auto* button = qobject_cast<RemoteHoldToConfirmButton*>(object);
    return button ? new RemoteHoldToConfirmAccessible(button) : nullptr;
}

// Shared by the press and release handlers, so both halves of a keystroke are swallowed for the
// same keys.
bool isActivationKey(int key) {
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
}

}  // namespace

RemoteHoldToConfirmButton::RemoteHoldToConfirmButton(QColor fillTint, bool isDisabled, QString accessibilityName,
                                                     QString shortPressHint, std::function<void()> action,
                                                     std::function<void()> assistiveAction, Timing timing,
                                                     QWidget* parent)
    : QPushButton(parent),
      fillTint_(std::move(fillTint)),
      accessibilityName_(std::move(accessibilityName)),
      shortPressHint_(std::move(shortPressHint)),
      action_(std::move(action)),
      assistiveAction_(std::move(assistiveAction)),
      timing_(std::move(timing)) {
    // A function-local static is initialised once, so the factory is installed with the first
    // button and not again for later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(holdToConfirmAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(accessibilityName_);
    // The animation is a child of the button and the only writer of progress_; each value it gives
    // asks for a repaint.
    fill_ = new QVariantAnimation(this);
    connect(fill_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        update();
    });
    // Comes after fill_ is made, because disabling settles the press and that path can reach the
    // animation.
    setDisabledState(isDisabled);
}

RemoteHoldToConfirmButton::~RemoteHoldToConfirmButton() {
    if (hintTask_) hintTask_->cancel();
    // Without this the id of a button deleted while focused would stay in the shared set.
    leaveFocusedControls();
    // A hint placed in the window is not deleted along with the button. One parented to the button
    // itself is left to the QWidget destructor, and the QPointer is null if the window went first.
    if (hint_ && hint_->parentWidget() != this) delete hint_;
}

void RemoteHoldToConfirmButton::setDisabledState(bool isDisabled) {
    isDisabled_ = isDisabled;
    // Called directly as well as from changeEvent: under an already disabled parent,
    // setEnabled(false) changes nothing and sends no event.
    if (isDisabled) settlePress();
    setEnabled(!isDisabled);
}

void RemoteHoldToConfirmButton::setFillTint(QColor tint) {
    if (tint == fillTint_) return;
    fillTint_ = std::move(tint);
    update();
}

void RemoteHoldToConfirmButton::setTint(std::optional<QColor> tint) {
    if (tint == tint_) return;
    tint_ = std::move(tint);
    update();
}

void RemoteHoldToConfirmButton::setAccessibilityName(QString name) {
    if (name == accessibilityName_) return;
    accessibilityName_ = std::move(name);
    setAccessibleName(accessibilityName_);
}

void RemoteHoldToConfirmButton::setShortPressHint(QString hint) {
    shortPressHint_ = std::move(hint);
    if (hint_) hint_->setText(shortPressHint_);
}

void RemoteHoldToConfirmButton::activateAssistively() {
    // The flag is the button's own; isEnabled also covers a disabled parent.
    if (isDisabled_ || !isEnabled()) return;
    if (assistiveAction_) {
        assistiveAction_();
    } else if (action_) {
        action_();
    }
}

// The base handler is not called, so QPushButton tracks no press of its own and emits no clicked
// signal; setDown changes only the look.
void RemoteHoldToConfirmButton::mousePressEvent(QMouseEvent* event) {
    if (isDisabled_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    pressOrigin_ = event->position().toPoint();
    setDown(true);
    state_.trackDrag(timing_.clock->now(), 0, 0);
    followProgressTarget();
}

void RemoteHoldToConfirmButton::mouseMoveEvent(QMouseEvent* event) {
    // Skips moves without the left button and moves after the press was settled while the mouse
    // button stayed down.
    if (isDisabled_ || !(event->buttons() & Qt::LeftButton) || !state_.isPressActive()) {
        event->ignore();
        return;
    }
    event->accept();
    // Travel is measured from where the press began, not from the last event: pressed at (40, 20)
    // and now at (52, 17) gives (12, -3).
    const QPoint travel = event->position().toPoint() - pressOrigin_;
    state_.trackDrag(timing_.clock->now(), travel.x(), travel.y());
    // Once the travel has cancelled the hold, the plate rises although the mouse button is still
    // down.
    setDown(!state_.wasCancelled());
    followProgressTarget();
}

void RemoteHoldToConfirmButton::mouseReleaseEvent(QMouseEvent* event) {
    if (isDisabled_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    setDown(false);
    // The action may disable or delete this button; the release is settled
    // before it can, and nothing of this button is touched afterwards unless
    // it is still there.
    const QPointer<RemoteHoldToConfirmButton> self(this);
    // The state gets both the release time and the action; a true result means the hold was too
    // short and the hint is due.
    const bool tooEarly = state_.end(timing_.clock->now(), action_);
    if (!self) return;
    followProgressTarget();
    if (tooEarly) showHint();
}

void RemoteHoldToConfirmButton::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event->key())) {
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

// QPushButton clicks when Space is released, so the release has to be swallowed as well as the
// press.
void RemoteHoldToConfirmButton::keyReleaseEvent(QKeyEvent* event) {
    if (isActivationKey(event->key())) {
        event->accept();
        return;
    }
    QPushButton::keyReleaseEvent(event);
}

void RemoteHoldToConfirmButton::focusInEvent(QFocusEvent* event) {
    QPushButton::focusInEvent(event);
    // The flag pairs one insert with one remove, however focus, hide and destruction follow each
    // other.
    if (!inFocusedControls_) {
        RemoteFocusedControls::insert(focusID_);
        inFocusedControls_ = true;
    }
}

void RemoteHoldToConfirmButton::focusOutEvent(QFocusEvent* event) {
    QPushButton::focusOutEvent(event);
    leaveFocusedControls();
}

void RemoteHoldToConfirmButton::hideEvent(QHideEvent* event) {
    QPushButton::hideEvent(event);
    state_.cancel();
    setDown(false);
    followProgressTarget();
    // The hint is usually the window's child, so it would stay up after the button is gone from
    // view.
    hideHint();
    leaveFocusedControls();
}

void RemoteHoldToConfirmButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // Disabled by any road (its own flag or a disabled parent): the press
    // under way ends here, as the disabled button will not see its release.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) settlePress();
}

void RemoteHoldToConfirmButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool enabled = isEnabled();
    paintRemoteDockPlate(painter, bounds, *this, tint_, isDown(), enabled);
    const RemoteColorScheme scheme = remoteColorScheme(this);
    QColor text = remoteForegroundColor(RemoteForeground::primary, scheme);
    if (!enabled) text = remoteWithOpacity(text, 0.45);
    // Keeps 12 pixels free, 6 on either side: a button 120 wide has bounds of 118 and a label of
    // at most 106.
    const QString label =
        QFontMetrics(font()).elidedText(this->text(), Qt::ElideRight, static_cast<int>(bounds.width()) - 12);
    painter.setFont(font());
    QRectF swept = bounds;
    // With bounds of 118 and progress 0.5 the swept part is 59 wide; the clamp keeps it inside the
    // plate.
    swept.setWidth(bounds.width() * std::clamp(progress_, 0.0, 1.0));
    if (progress_ > 0) {
        painter.save();
        QPainterPath clip;
        clip.addRoundedRect(bounds, holdFillRadius, holdFillRadius);
        // Clipping to the plate's rounded outline keeps a narrow sweep from painting over the
        // corners.
        painter.setClipPath(clip);
        QColor fill = fillTint_;
        fill.setAlphaF(static_cast<float>(fill.alphaF() * holdFillOpacity));
        QPainterPath sweep;
        sweep.addRoundedRect(swept, holdFillRadius, holdFillRadius);
        painter.fillPath(sweep, fill);
        painter.restore();
    }
    // The label stays readable while the fill sweeps under it: over the fill
    // it takes the colour that reads on the fill, elsewhere the primary colour.
    painter.save();
    // The label is drawn twice in the same bounds under two clips that meet at the sweep's edge,
    // so the letters line up across it. At progress 0 this clip covers the whole plate.
    painter.setClipRect(QRectF(swept.right(), bounds.top(), bounds.right() - swept.right(), bounds.height()));
    painter.setPen(text);
    painter.drawText(bounds, Qt::AlignCenter | Qt::TextSingleLine, label);
    painter.restore();
    if (progress_ > 0) {
        painter.save();
        painter.setClipRect(swept);
        painter.setPen(holdLabelColorOverFill(isDown()));
        painter.drawText(bounds, Qt::AlignCenter | Qt::TextSingleLine, label);
        painter.restore();
    }
    if (hasFocus()) paintRemoteDockFocusRing(painter, bounds, *this);
}

QColor RemoteHoldToConfirmButton::holdLabelColorOverFill(bool pressed) const {
    const QColor window = remoteWindowBackgroundColor(remoteColorScheme(this));
    // Builds the colour up in layers, window, plate, then fill, since a readable colour can be
    // picked only against the opaque result. The fill's alpha has to match the one in paintEvent.
    const QColor plate = remoteCompositedColor(remoteDockPlateFill(*this, tint_, pressed, true), window);
    QColor fill = fillTint_;
    fill.setAlphaF(static_cast<float>(fill.alphaF() * holdFillOpacity));
    return readableForegroundColor(remoteCompositedColor(fill, plate));
}

void RemoteHoldToConfirmButton::settlePress() {
    state_.cancel();
    state_.reset();
    setDown(false);
    followProgressTarget();
}

void RemoteHoldToConfirmButton::followProgressTarget() {
    const double target = state_.progressTarget();
    // Mouse moves during a hold mostly leave the target as it was; restarting the animation for
    // each would stretch the sweep past the hold time.
    if (target == animatedTarget_) return;
    animatedTarget_ = target;
    fill_->stop();
    const bool sweeping = target > progress_;
    // Starts from what is drawn now, so a press let go at 0.6 retracts from 0.6 without a jump.
    fill_->setStartValue(progress_);
    fill_->setEndValue(target);
    // The sweep always takes the full hold time, so a full fill means "release now".
    fill_->setDuration(
        static_cast<int>(1000 * (sweeping ? HoldToConfirmState::sweepSeconds : HoldToConfirmState::retractSeconds)));
    fill_->setEasingCurve(sweeping ? QEasingCurve::Linear : QEasingCurve::OutCubic);
    fill_->start();
}

void RemoteHoldToConfirmButton::showHint() {
    if (!hint_) {
        // A button that is itself a window has no other host, so the hint then becomes its own
        // child.
        QWidget* host = window() != this ? window() : this;
        hint_ = remotePlainLabel(host);
        hint_->setObjectName(remoteAXID(RemoteAXID::HoldToConfirm::hint));
        hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
        hint_->setFont(remoteFont(RemoteTextStyle::caption, QFont::DemiBold));
        hint_->setContentsMargins(10, 6, 10, 6);
    }
    // Text, size, style, place, in this order: the style takes half the height, and placing takes
    // the width, both known only after adjustSize.
    hint_->setText(shortPressHint_);
    hint_->adjustSize();
    hint_->setStyleSheet(RemoteStyleSheets::hint(hint_->height() / 2));
    placeHint();
    hint_->show();
    hint_->raise();
    showsHint_ = true;
    // A task left from an earlier hint would take this one down before its time.
    if (hintTask_) hintTask_->cancel();
    const QPointer<RemoteHoldToConfirmButton> self(this);
    hintTask_ = timing_.scheduler->schedule(HoldToConfirmState::hintSeconds, [self] {
        if (self) self->hideHint();
    });
}

void RemoteHoldToConfirmButton::hideHint() {
    showsHint_ = false;
    if (hint_) hint_->hide();
}

void RemoteHoldToConfirmButton::placeHint() {
    QWidget* host = hint_->parentWidget();
    // Centres the hint in the host's coordinates: a hint 100 wide over a button 120 wide starts 10
    // pixels in from the button's left edge.
    const QPoint topCentre = mapTo(host, QPoint(width() / 2, 0));
    hint_->move(topCentre.x() - hint_->width() / 2, topCentre.y() - hintRise);
}

void RemoteHoldToConfirmButton::leaveFocusedControls() {
    if (!inFocusedControls_) return;
    RemoteFocusedControls::remove(focusID_);
    inFocusedControls_ = false;
}

}  // namespace vesk
