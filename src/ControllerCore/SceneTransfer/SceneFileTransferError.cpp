#include "ControllerCore/SceneTransfer/SceneFileTransferError.hpp"

#include <system_error>

namespace vesk {

std::string SceneFileTransferError::description() const {
    struct Describe {
        std::string operator()(const SceneFileError& error) const { return error.description(); }
        std::string operator()(const SceneFileMessageError& error) const {
            if (error.kind == SceneFileMessageError::Kind::unencodableText) {
                return "The scene\u2019s identifiers can\u2019t be sent. Check them, then send again.";
            }
            return "The phone sent a reply that couldn\u2019t be read. Update VeskPlayer and VeskMaster to the latest "
                   "version, then send again.";
        }
        std::string operator()(const SceneFileFileError& error) const {
            switch (error.kind) {
                case SceneFileFileError::Kind::unreadable:
                    return "Couldn\u2019t read the scene file: " + std::generic_category().message(error.systemError) +
                           ".";
                case SceneFileFileError::Kind::lengthChanged:
                    return "The scene file changed while it was being sent. Wait until it is saved, then send again.";
            }
            return {};
        }
        std::string operator()(const P256SigningError&) const {
            return "Couldn\u2019t sign the scene with this computer\u2019s operator key. Send again.";
        }
        std::string operator()(const Cancelled&) const { return "Sending the scene was cancelled."; }
    };
    return std::visit(Describe{}, reason);
}

}  // namespace vesk
