#include "RemoteSurfaceModel/Presentation/RemotePressKind.hpp"

namespace vesk {

std::string_view remotePressVerb(RemotePressKind kind) {
    switch (kind) {
        case RemotePressKind::go:
            return "GO";
        case RemotePressKind::back:
            return "Back";
        case RemotePressKind::skip:
            return "Skip";
        case RemotePressKind::restart:
            return "Restart";
        case RemotePressKind::blackOut:
            return "Black Out Screen";
        case RemotePressKind::showScreen:
            return "Show Screen Again";
        case RemotePressKind::toggleBlackOut:
            return "Toggle Black Out";
    }
    return "GO";
}

bool remotePressIsBlackScreen(RemotePressKind kind) {
    return kind == RemotePressKind::blackOut || kind == RemotePressKind::showScreen ||
           kind == RemotePressKind::toggleBlackOut;
}

}  // namespace vesk
