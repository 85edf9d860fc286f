#include "RemoteSurfaceKit/Style/RemoteReduceMotion.hpp"

#include <QApplication>

namespace vesk::RemoteReduceMotion {

namespace {

std::optional<bool>& remoteReduceMotionOverride() {
    static std::optional<bool> value;
    return value;
}

}  // namespace

bool isOn() {
    if (const std::optional<bool>& forced = remoteReduceMotionOverride()) return *forced;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
    return !QApplication::isEffectEnabled(Qt::UI_General);
}

void setForTesting(std::optional<bool> on) {
    remoteReduceMotionOverride() = on;
}

}  // namespace vesk::RemoteReduceMotion
