#include "RemoteSurfaceModel/Presentation/RemoteDevicePresentation.hpp"

#include <cstdint>
#include "RemoteSurfaceModel/Values/RemoteNameCollation.hpp"

namespace vesk::RemoteDevicePresentation {

std::optional<std::size_t> tintSlot(std::optional<std::string_view> id) {
    if (!id || id->empty()) return std::nullopt;
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char byte : *id) {
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= 0x100000001b3ULL;
    }
    return static_cast<std::size_t>(hash % tintSlotCount);
}

}  // namespace vesk::RemoteDevicePresentation
