#include "RemoteSurfaceKit/Controls/RemoteBrightnessSlider.hpp"

#include <QMouseEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vesk {

RemoteBrightnessSlider::RemoteBrightnessSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    RemoteControlsAccessibility::install();
    setRange(0, resolution);
    setSingleStep(resolution / 100);
    setPageStep(resolution / 10);
}

void RemoteBrightnessSlider::showLevel(double level) {
    const QSignalBlocker blocker(this);
    setValue(static_cast<int>(std::lround(std::clamp(std::isfinite(level) ? level : 1.0, 0.0, 1.0) * resolution)));
}

void RemoteBrightnessSlider::setResetAction(const QString& name, std::function<void()> reset) {
    resetName_ = name;
    reset_ = std::move(reset);
}

void RemoteBrightnessSlider::adjustableSet(double level) {
    if (!isEnabled() || !std::isfinite(level)) return;
    setValue(static_cast<int>(std::lround(std::clamp(level, 0.0, 1.0) * resolution)));
}

void RemoteBrightnessSlider::adjustableStepBy(int direction) {
    if (!isEnabled()) return;
    triggerAction(direction > 0 ? SliderSingleStepAdd : SliderSingleStepSub);
}

void RemoteBrightnessSlider::adjustableReset() {
    if (!isEnabled() || !reset_) return;
    reset_();
}

void RemoteBrightnessSlider::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        adjustableReset();
        return;
    }
    QSlider::mouseDoubleClickEvent(event);
}

}  // namespace vesk
