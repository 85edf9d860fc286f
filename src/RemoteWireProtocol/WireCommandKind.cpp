/*
 * Sorts command kinds into classes by fixed bit masks over their numbers, by a switch for
 * processing time, and by the shared schema for beat movement. Moving or inserting an enumerator
 * shifts what each mask bit means, so the masks must change with the enum. The schema lookup goes
 * by name instead and does not depend on the numbering.
 */
#include "RemoteWireProtocol/WireCommandKind.hpp"

#include "RemoteWireProtocol/WireTakeRecording.hpp"

#include <cstdint>

namespace vesk {
namespace {

// The lowest digit, f, sets bits 0 to 3, so go, stepBack, reset and jump need timing; bit 5 is
// clear, so resync does not.
constexpr std::uint32_t requiresCueTimingMask = 0x3c7c6df;
constexpr std::uint32_t tapMask = 0x3c7c400;
constexpr std::uint32_t inputOrRouteMask = 0x3c60000;

bool isMember(std::uint32_t mask, WireCommandKind kind) {
    const auto number = static_cast<std::uint32_t>(kind);
    // The bound keeps the shift within the mask's 32 bits; setDisplayName and setControlled, 26
    // and 27, are in no mask.
    return number < 26 && (mask >> number & 1u) != 0;
}

}  // namespace

const WireSchema::Variant* commandSchemaVariant(WireCommandKind kind) {
    const WireSchema& schema = WireSchema::shared();
    const auto commandUnion = schema.unions.find("Command");
    if (commandUnion == schema.unions.end()) return nullptr;
    const auto variant = commandUnion->second.variants.find(rawValue(kind));
    return variant == commandUnion->second.variants.end() ? nullptr : &variant->second;
}

bool requiresCueTiming(WireCommandKind kind) {
    return isMember(requiresCueTimingMask, kind);
}

bool isTap(WireCommandKind kind) {
    return isMember(tapMask, kind);
}

bool isInputOrRoute(WireCommandKind kind) {
    return isMember(inputOrRouteMask, kind);
}

std::optional<double> processingAllowance(WireCommandKind kind) {
    switch (kind) {
        case WireCommandKind::recordTake:
            return WireTakeRecording::recordTakeAnswerLifetime;
        case WireCommandKind::finishTake:
            return WireTakeRecording::finishTakeAnswerLifetime;
        default:
            return std::nullopt;
    }
}

bool movesBeat(WireCommandKind kind) {
    // Built on the first call and kept, so later calls do no schema lookups.
    static const auto flags = [] {
        std::array<bool, allCases<WireCommandKind>().size()> table{};
        for (WireCommandKind each : allCases<WireCommandKind>()) {
            const WireSchema::Variant* variant = commandSchemaVariant(each);
            table[static_cast<std::size_t>(each)] = variant != nullptr && variant->movesBeat;
        }
        return table;
    }();
    return flags[static_cast<std::size_t>(kind)];
}

}  // namespace vesk
