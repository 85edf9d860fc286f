#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vesk {

// How the panes colour devices.
namespace RemoteDevicePresentation {

inline constexpr std::size_t tintSlotCount = 8;

// The palette slot of a device id: the low three bits of the FNV-1a 64-bit
// hash of its UTF-8 bytes, so a device keeps its colour across launches and
// machines. None for an absent or empty id (the panes use a neutral colour).
std::optional<std::size_t> tintSlot(std::optional<std::string_view> id);

}  // namespace RemoteDevicePresentation
}  // namespace vesk
