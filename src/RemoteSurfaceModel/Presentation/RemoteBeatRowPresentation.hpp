#pragma once

#include "RemoteWireProtocol/WireRundownPage.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vesk {

// One beat's row in the rundown.
struct RemoteBeatRowPresentation {
    // "#" and the one-based position.
    std::string ordinal;
    // The beat's own title, else the title of its action.
    std::string primaryLabel;
    // The cue label, then the action's title unless the primary label already
    // says it or the beat's kind speaks for itself; none when nothing is left.
    std::optional<std::string> secondaryLabel;

    // `index` is the beat's zero-based place in the rundown.
    static RemoteBeatRowPresentation make(std::int64_t index, const WireBeatSummary& beat);

    // What assistive technology reads for the row: "#3, Call, Current, Disabled".
    std::string accessibilityText(bool isCurrent, bool isNext, bool isDisabled) const;

    friend bool operator==(const RemoteBeatRowPresentation&, const RemoteBeatRowPresentation&) = default;
};

}  // namespace vesk
