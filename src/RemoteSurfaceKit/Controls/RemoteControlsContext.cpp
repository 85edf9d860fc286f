#include "RemoteSurfaceKit/Controls/RemoteControlsContext.hpp"

#include "ControllerCore/Link/ControllerClock.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"
#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"

#include <QPalette>
#include <QWidget>

namespace vesk {

RemoteControlsContext RemoteControlsContext::live(UserDefaults& defaults, Scheduler& scheduler,
                                                  std::shared_ptr<ControllerClock> clock,
                                                  std::function<std::chrono::system_clock::time_point()> wallClock) {
    RemoteControlsContext context;
    context.defaults = &defaults;
    context.scheduler = &scheduler;
    context.now = [clock = std::move(clock)] { return clock->now().seconds(); };
    context.wallClock = std::move(wallClock);
    return context;
}

bool RemoteControlsContext::roomHasCode(const RemoteSurfaceControlling& controller) const {
    if (relayRoomHasCode) return relayRoomHasCode(controller);
    if (const auto* model = dynamic_cast<const RemoteControllerSurfaceModel*>(&controller)) {
        return model->relayRoomCode().has_value();
    }
    return false;
}

QIcon RemoteControlsContext::iconFor(std::string_view symbol) const {
    if (icon) return icon(symbol);
    return RemoteSymbolIcons::icon(symbol, remoteForegroundColor(RemoteForeground::secondary));
}

namespace RemoteControlsTint {

namespace {
QString tintName(const QColor& color) {
    return color.name(QColor::HexArgb);
}
}  // namespace

QString orange() {
    return tintName(remoteSystemColor(RemoteSystemColor::orange));
}
QString red() {
    return tintName(remoteSystemColor(RemoteSystemColor::red));
}
QString green() {
    return tintName(remoteSystemColor(RemoteSystemColor::green));
}
QString blackout() {
    return tintName(makeBlackoutTint());
}
QString accent() {
    // Behind white text.
    return tintName(remoteAccentFillColor());
}
QString secondary() {
    return tintName(remoteForegroundColor(RemoteForeground::secondary));
}

void setSecondaryText(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, remoteForegroundColor(RemoteForeground::secondary));
    widget->setPalette(palette);
}

void setStyleSheetIfChanged(QWidget* widget, const QString& styleSheet) {
    if (widget->styleSheet() != styleSheet) widget->setStyleSheet(styleSheet);
}

}  // namespace RemoteControlsTint

}  // namespace vesk
