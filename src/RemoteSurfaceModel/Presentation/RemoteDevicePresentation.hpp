#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vesk {

// How the panes colour and order devices.
namespace RemoteDevicePresentation {

inline constexpr std::size_t tintSlotCount = 8;

// The palette slot of a device id: the low three bits of the FNV-1a 64-bit
// hash of its UTF-8 bytes, so a device keeps its colour across launches and
// machines. None for an absent or empty id (the panes use a neutral colour).
std::optional<std::size_t> tintSlot(std::optional<std::string_view> id);

struct NamedDevice {
    std::string_view name;
    std::string_view id;
};

// Whether `a` lists before `b`: names as people read them in the current
// locale (letter case ignored, "Phone 2" before "Phone 10"), then ids in
// plain text order. Main thread only: the collator is made once.
bool nameOrder(NamedDevice a, NamedDevice b);

}  // namespace RemoteDevicePresentation
}  // namespace vesk
