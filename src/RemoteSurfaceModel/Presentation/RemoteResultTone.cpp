#include "RemoteSurfaceModel/Presentation/RemoteResultTone.hpp"

namespace vesk {

std::string_view remoteResultSymbol(RemoteResultTone tone) {
    switch (tone) {
        case RemoteResultTone::pending:
            return "clock";
        case RemoteResultTone::ok:
            return "checkmark.circle.fill";
        case RemoteResultTone::neutral:
            return "minus.circle";
        case RemoteResultTone::attention:
            return "exclamationmark.triangle.fill";
    }
    return "clock";
}

}  // namespace vesk
