#pragma once

namespace vesk {

// Whether the surface may offer the relay at all: the built-in relay endpoint
// is usable (it names a real host, not one under ".invalid").
namespace RemoteRelayReleasePolicy {

bool isRelayAvailable();

}  // namespace RemoteRelayReleasePolicy
}  // namespace vesk
