#include "RemoteSurfaceKit/Style/RemoteAccessibilityID.hpp"

#include "RemoteSurfaceKit/Style/RemoteQtText.hpp"
#include "RemoteSurfaceModel/Model/RemoteAXID.hpp"

namespace vesk {

QString remoteAXID(std::string_view identifier) {
    return remoteQString(identifier);
}

QString remoteAXID(std::string_view base, std::string_view itemKey) {
    return remoteQString(RemoteAXID::join(base, itemKey));
}

QString remoteAXID(std::string_view base, const QString& itemKey) {
    return remoteQString(base) + QLatin1Char('.') + itemKey;
}

}  // namespace vesk
