#include "RemoteSurfaceModel/Commands/RemoteBeatAction.hpp"

#include "RemoteSurfaceModel/Presentation/RemoteBlackScreenPresentation.hpp"
#include "RemoteSurfaceModel/Presentation/RemotePressKind.hpp"

#include <cstddef>

namespace vesk {

std::string_view rawValue(RemoteBeatAction action) {
    switch (action) {
        case RemoteBeatAction::go:
            return "go";
        case RemoteBeatAction::back:
            return "back";
        case RemoteBeatAction::blackout:
            return "blackout";
        case RemoteBeatAction::resetScene:
            return "resetScene";
    }
    return "go";
}

std::string_view title(RemoteBeatAction action) {
    switch (action) {
        case RemoteBeatAction::go:
            return remotePressVerb(RemotePressKind::go);
        case RemoteBeatAction::back:
            return remotePressVerb(RemotePressKind::back);
        case RemoteBeatAction::blackout:
            return remotePressVerb(RemotePressKind::blackOut);
        case RemoteBeatAction::resetScene:
            return remotePressVerb(RemotePressKind::restart);
    }
    return remotePressVerb(RemotePressKind::go);
}

OperatorKeyCommand keyCommand(RemoteBeatAction action) {
    return operatorKeyCommandAllCases[static_cast<std::size_t>(action)];
}

std::string_view shortcutGlyph(RemoteBeatAction action) {
    return OperatorKeyMap::controllerBinding(keyCommand(action)).glyph;
}

std::string RemoteDockResetPresentation::restartHelp() {
    return restartHelp(shortcutGlyph(RemoteBeatAction::resetScene));
}

}  // namespace vesk
