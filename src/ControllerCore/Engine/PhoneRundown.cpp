#include "ControllerCore/Engine/PhoneRundown.hpp"

namespace vesk {

std::optional<std::size_t> beatIndexInList(const std::vector<WireBeatSummary>& beats, std::string_view beatId) {
    for (std::size_t i = 0; i < beats.size(); ++i) {
        if (beats[i].id == beatId) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> PhoneRundown::indexOfBeat(std::string_view beatId) const {
    return beatIndexInList(beats, beatId);
}

}  // namespace vesk
