#pragma once

#include "ControllerCore/SceneTransfer/SceneFileChannel.hpp"
#include "ControllerCore/SceneTransfer/SceneFileError.hpp"
#include "OperatorTrust/P256SigningIdentity.hpp"

#include <string>
#include <variant>

namespace vesk {

// The scene file on this computer could not be used as announced.
struct SceneFileFileError {
    enum class Kind {
        unreadable,     // opening, measuring or reading failed; systemError holds the errno value
        lengthChanged,  // the file grew or shrank between measuring it and reading it to the end
    };
    Kind kind;
    int systemError = 0;

    friend bool operator==(const SceneFileFileError&, const SceneFileFileError&) = default;
};

// Why a scene send ended without the phone opening the scene.
struct SceneFileTransferError {
    struct Cancelled {
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };

    using Reason = std::variant<SceneFileError, SceneFileMessageError, SceneFileFileError, P256SigningError, Cancelled>;
    Reason reason;

    // The sentence shown to the operator.
    std::string description() const;

    friend bool operator==(const SceneFileTransferError&, const SceneFileTransferError&) = default;
};

}  // namespace vesk
