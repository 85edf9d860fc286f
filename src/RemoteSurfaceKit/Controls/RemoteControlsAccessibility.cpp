#include "RemoteSurfaceKit/Controls/RemoteControlsAccessibility.hpp"

#include "RemoteSurfaceKit/Controls/RemoteBrightnessSlider.hpp"
#include "RemoteSurfaceKit/Controls/RemoteGradientTrack.hpp"

#include <QAccessible>

namespace vesk {

RemoteAdjustableAccessible::RemoteAdjustableAccessible(QWidget* widget)
    : QAccessibleWidget(widget, QAccessible::Slider) {}

RemoteAccessibleAdjustable* RemoteAdjustableAccessible::adjustable() const {
    // A widget in its base destructors is no longer the control.
    return dynamic_cast<RemoteAccessibleAdjustable*>(widget());
}

bool RemoteAdjustableAccessible::isValid() const {
    return QAccessibleWidget::isValid() && adjustable() != nullptr;
}

void* RemoteAdjustableAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString RemoteAdjustableAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Value) {
        const RemoteAccessibleAdjustable* control = adjustable();
        return control ? control->adjustableValueText() : QString();
    }
    return QAccessibleWidget::text(t);
}

QVariant RemoteAdjustableAccessible::currentValue() const {
    const RemoteAccessibleAdjustable* control = adjustable();
    return control ? QVariant(control->adjustableValue()) : QVariant();
}

void RemoteAdjustableAccessible::setCurrentValue(const QVariant& value) {
    RemoteAccessibleAdjustable* control = adjustable();
    if (!control || !widget()->isEnabled()) return;
    control->adjustableSet(value.toDouble());
}

QVariant RemoteAdjustableAccessible::maximumValue() const {
    const RemoteAccessibleAdjustable* control = adjustable();
    return control ? QVariant(control->adjustableMaximum()) : QVariant();
}
QVariant RemoteAdjustableAccessible::minimumValue() const {
    const RemoteAccessibleAdjustable* control = adjustable();
    return control ? QVariant(control->adjustableMinimum()) : QVariant();
}
QVariant RemoteAdjustableAccessible::minimumStepSize() const {
    const RemoteAccessibleAdjustable* control = adjustable();
    return control ? QVariant(control->adjustableStep()) : QVariant();
}

QStringList RemoteAdjustableAccessible::actionNames() const {
    const RemoteAccessibleAdjustable* control = adjustable();
    if (!control) return {};
    QStringList names{increaseAction(), decreaseAction()};
    const QString reset = control->adjustableResetName();
    if (!reset.isEmpty()) names << reset;
    return names;
}

void RemoteAdjustableAccessible::doAction(const QString& actionName) {
    RemoteAccessibleAdjustable* control = adjustable();
    if (!control || !widget()->isEnabled()) return;
    if (actionName == increaseAction()) {
        control->adjustableStepBy(+1);
    } else if (actionName == decreaseAction()) {
        control->adjustableStepBy(-1);
    } else if (!actionName.isEmpty() && actionName == control->adjustableResetName()) {
        control->adjustableReset();
    }
}

QStringList RemoteAdjustableAccessible::keyBindingsForAction(const QString&) const {
    return {};
}

namespace RemoteControlsAccessibility {

namespace {

QAccessibleInterface* controlsAccessibleFactory(const QString&, QObject* object) {
    if (auto* track = qobject_cast<RemoteGradientTrack*>(object)) {
        return new RemoteAdjustableAccessible(track);
    }
    if (auto* slider = qobject_cast<RemoteBrightnessSlider*>(object)) {
        return new RemoteAdjustableAccessible(slider);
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
