#pragma once

#include "RemoteWireProtocol/WireRundownPage.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// The engine's copy of one phone's whole rundown, joined from its pages.
struct PhoneRundown {
    std::string timelineRevision;
    std::optional<std::string> sceneName;
    // In scene order.
    std::vector<WireBeatSummary> beats;

    // The position of the first beat with that id.
    std::optional<std::size_t> indexOfBeat(std::string_view beatId) const;

    friend bool operator==(const PhoneRundown&, const PhoneRundown&) = default;
};

// The position of the first beat in the list with that id.
std::optional<std::size_t> beatIndexInList(const std::vector<WireBeatSummary>& beats, std::string_view beatId);

}  // namespace vesk
