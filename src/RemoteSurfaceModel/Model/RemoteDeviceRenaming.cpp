#include "RemoteSurfaceModel/Model/RemoteDeviceRenaming.hpp"

namespace vesk {

std::string RemoteDeviceRenameError::description() const {
    switch (kind) {
        case Kind::refused:
            return "The device refused the name: " + detail;
        case Kind::unavailable:
            return "Rename needs exactly one connected device with this identity.";
        case Kind::invalidName:
            return "Enter a device name.";
        case Kind::alreadyPending:
            return "A rename is already waiting for this device.";
        case Kind::couldNotConfirm:
            return "Couldn\u2019t confirm the new name.";
        case Kind::cancelled:
            return "Stopped waiting for confirmation. The device may already have saved the name.";
    }
    return {};
}

}  // namespace vesk
