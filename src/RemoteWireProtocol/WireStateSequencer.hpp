#pragma once

#include <cstdint>
#include <optional>

namespace vesk {

// Drops state frames that arrive out of order: a state is taken only when its
// sequence number is above the last one taken. Gaps are fine.
struct WireStateSequencer {
    // The stateSeq of the last accepted state; none before the first.
    std::optional<std::int64_t> lastSeq = std::nullopt;

    // True when the state is taken (and lastSeq moves to it); false, changing
    // nothing, for a repeated or lower number.
    bool accept(std::int64_t stateSeq) {
        if (lastSeq && *lastSeq >= stateSeq) return false;
        lastSeq = stateSeq;
        return true;
    }

    friend bool operator==(const WireStateSequencer&, const WireStateSequencer&) = default;
};

}  // namespace vesk
