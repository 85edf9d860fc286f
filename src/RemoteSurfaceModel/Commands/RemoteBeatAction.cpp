#include "RemoteSurfaceModel/Commands/RemoteBeatAction.hpp"

#include "RemoteSurfaceModel/Presentation/RemoteBlackScreenPresentation.hpp"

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
            return "GO";
        case RemoteBeatAction::back:
            return "Back";
        case RemoteBeatAction::blackout:
            return "Black Out Screen";
        case RemoteBeatAction::resetScene:
            return "Restart";
    }
    return "GO";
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
