#include "RemoteSurfaceKit/Controls/RemoteControlsAccessibility.hpp"

#include "RemoteSurfaceKit/Controls/RemoteBrightnessSlider.hpp"
#include "RemoteSurfaceKit/Controls/RemoteGradientTrack.hpp"

#include <QAccessible>

namespace vesk {

RemoteAdjustableAccessible::RemoteAdjustableAccessible(QWidget* widget, RemoteAccessibleAdjustable* adjustable)
    : QAccessibleWidget(widget, QAccessible::Slider), adjustable_(adjustable) {}

void* RemoteAdjustableAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString RemoteAdjustableAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Value) return adjustable_->adjustableValueText();
    return QAccessibleWidget::text(t);
}

QVariant RemoteAdjustableAccessible::currentValue() const {
    return adjustable_->adjustableValue();
}

void RemoteAdjustableAccessible::setCurrentValue(const QVariant& value) {
    if (!widget()->isEnabled()) return;
    adjustable_->adjustableSet(value.toDouble());
}

QVariant RemoteAdjustableAccessible::maximumValue() const {
    return adjustable_->adjustableMaximum();
}
QVariant RemoteAdjustableAccessible::minimumValue() const {
    return adjustable_->adjustableMinimum();
}
QVariant RemoteAdjustableAccessible::minimumStepSize() const {
    return adjustable_->adjustableStep();
}

QStringList RemoteAdjustableAccessible::actionNames() const {
    QStringList names{increaseAction(), decreaseAction()};
    const QString reset = adjustable_->adjustableResetName();
    if (!reset.isEmpty()) names << reset;
    return names;
}

void RemoteAdjustableAccessible::doAction(const QString& actionName) {
    if (!widget()->isEnabled()) return;
    if (actionName == increaseAction()) {
        adjustable_->adjustableStepBy(+1);
    } else if (actionName == decreaseAction()) {
        adjustable_->adjustableStepBy(-1);
    } else if (!actionName.isEmpty() && actionName == adjustable_->adjustableResetName()) {
        adjustable_->adjustableReset();
    }
}

QStringList RemoteAdjustableAccessible::keyBindingsForAction(const QString&) const {
    return {};
}

namespace RemoteControlsAccessibility {

namespace {

QAccessibleInterface* controlsAccessibleFactory(const QString&, QObject* object) {
    if (auto* track = qobject_cast<RemoteGradientTrack*>(object)) {
        return new RemoteAdjustableAccessible(track, track);
    }
    if (auto* slider = qobject_cast<RemoteBrightnessSlider*>(object)) {
        return new RemoteAdjustableAccessible(slider, slider);
    }
    return nullptr;
}

}  // namespace

void install() {
    static const bool installed = [] {
        QAccessible::installFactory(controlsAccessibleFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace RemoteControlsAccessibility

}  // namespace vesk
