#include "RemoteSurfaceModel/Presentation/RemoteDevicePresentation.hpp"

#include "RemoteSurfaceModel/Values/RemoteNameCollation.hpp"

#include <cstdint>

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

bool nameOrder(NamedDevice a, NamedDevice b) {
    const std::weak_ordering byName = RemoteNameCollation::rosterCollator().compare(a.name, b.name);
    if (byName != std::weak_ordering::equivalent) return byName == std::weak_ordering::less;
    return a.id < b.id;
}

}  // namespace vesk::RemoteDevicePresentation
