#pragma once

#include "ControllerCore/Nearby/LANEndpoint.hpp"
#include "ControllerCore/Nearby/NetworkBrowser.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationMessages.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

namespace LANServiceType {
// The DNS-SD service every phone advertises, browsed in the default domains.
inline constexpr std::string_view name = "_trellimond._tcp";
}  // namespace LANServiceType

// Text trimmed of white space and line breaks; nothing when absent or when
// nothing is left.
std::optional<std::string> trimmedNonEmpty(const std::optional<std::string>& text);

// One phone as one browse lane found it: where to dial it, what it calls itself
// and its TXT record. Every value read from the record is computed on each read.
// The record is the phone's own text, kept as data; the display name is kept
// cleaned as every outside text is (the same rule for every way one is made).
struct LANAdvertisement {
    std::string routeID;
    NearbyRouteLane lane = NearbyRouteLane::lanRestricted;
    LANEndpoint endpoint;
    std::optional<std::string> serviceName;
    TXTRecord record;
    std::string displayName;

    LANAdvertisement(std::string routeID, NearbyRouteLane lane, LANEndpoint endpoint, TXTRecord record,
                     std::string displayName);

    static LANAdvertisement fromBrowseResult(const NetworkBrowseResult& result, NearbyRouteLane lane);

    std::optional<std::string> deviceID() const;
    std::optional<std::string> authProtocol() const;
    bool supportsAuthProtocol() const;
    std::optional<std::int64_t> protocolVersion() const;
    bool protocolTooOld() const;
    std::optional<std::uint16_t> videoPort() const;
    std::optional<std::uint16_t> sceneTransferPort() const;

    friend bool operator==(const LANAdvertisement&, const LANAdvertisement&) = default;
};

}  // namespace vesk
