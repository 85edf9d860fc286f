#pragma once

namespace vesk {

// The two ways a nearby phone can be browsed for and reached: over ordinary
// networks only, or also over peer-to-peer Wi-Fi. Usable as a key of ordered
// and hashed containers.
enum class NearbyRouteLane { lanRestricted, peerCapable };

}  // namespace vesk
