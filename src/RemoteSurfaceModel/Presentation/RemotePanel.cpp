#include "RemoteSurfaceModel/Presentation/RemotePanel.hpp"

namespace vesk {

std::string_view visibilityStorageKey(RemotePanel panel) {
    switch (panel) {
        case RemotePanel::playersAndBeats:
            return "controllerLayout.panel.playersAndBeats.visible";
        case RemotePanel::liveMonitor:
            return "controllerLayout.panel.liveMonitor.visible";
        case RemotePanel::controls:
            return "controllerLayout.panel.controls.visible";
    }
    return {};
}

std::string_view widthStorageKey(RemotePanel panel) {
    switch (panel) {
        case RemotePanel::playersAndBeats:
            return "controllerLayout.panel.playersAndBeats.width";
        case RemotePanel::liveMonitor:
            return "controllerLayout.panel.liveMonitor.width";
        case RemotePanel::controls:
            return "controllerLayout.panel.controls.width";
    }
    return {};
}

}  // namespace vesk
