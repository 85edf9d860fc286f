#pragma once

#include "Foundation/Published.hpp"
#include "Foundation/Uuid.hpp"
#include "RemoteSurfaceModel/Presentation/RemotePressPresentation.hpp"

#include <optional>
#include <string>

namespace vesk {

// What the transport dock shows about the operator's presses: its notice line,
// the last press with a verb and the take line. Main thread only.
class RemoteDockFeedbackReading {
public:
    virtual ~RemoteDockFeedbackReading() = default;

    // Why a press did nothing, until the next press or until it no longer holds.
    virtual const Published<std::optional<std::string>>& dockNotice() const = 0;
    // The last press with a verb, by its press id.
    virtual const Published<std::optional<Uuid>>& lastOperatorPress() const = 0;
    virtual std::optional<RemotePressPresentation> lastPressPresentation() const = 0;
    virtual std::optional<RemotePressPresentation> takePressPresentation() const = 0;
};

}  // namespace vesk
