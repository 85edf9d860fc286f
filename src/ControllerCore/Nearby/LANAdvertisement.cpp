#include "ControllerCore/Nearby/LANAdvertisement.hpp"

#include "RemoteWireProtocol/WireProtocol.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <QString>

#include <algorithm>
#include <limits>

namespace vesk {
namespace {

constexpr std::string_view deviceIdKey = "deviceId";
constexpr std::string_view videoPortKey = "videoPort";
constexpr std::string_view sceneTransferPortKey = "sceneTransferPort";
constexpr std::string_view displayNameKey = "displayName";
constexpr std::string_view fallbackDisplayName = "VeskPlayer";

std::optional<std::string> value(const TXTRecord& record, std::string_view key) {
    const auto found = record.find(std::string(key));
    if (found == record.end()) return std::nullopt;
    return found->second;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Base-10 digits only, at least one, accumulated without overflow up to limit.
std::optional<std::uint64_t> parseDigits(std::string_view digits, std::uint64_t limit) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t result = 0;
    for (const char c : digits) {
        if (!isDigit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (result > (limit - digit) / 10) return std::nullopt;
        result = result * 10 + digit;
    }
    return result;
}

std::optional<std::int64_t> parseSigned(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    constexpr auto maxMagnitude = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const auto magnitude = parseDigits(text, negative ? maxMagnitude + 1 : maxMagnitude);
    if (!magnitude) return std::nullopt;
    if (!negative) return static_cast<std::int64_t>(*magnitude);
    if (*magnitude == maxMagnitude + 1) return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(*magnitude);
}

// A listening port: 1 to 65535, an optional plus sign and digits.
std::optional<std::uint16_t> port(const TXTRecord& record, std::string_view key) {
    const auto text = trimmedNonEmpty(value(record, key));
    if (!text) return std::nullopt;
    std::string_view digits = *text;
    if (digits.front() == '+') digits.remove_prefix(1);
    const auto parsed = parseDigits(digits, std::numeric_limits<std::uint16_t>::max());
    if (!parsed || *parsed == 0) return std::nullopt;
    return static_cast<std::uint16_t>(*parsed);
}

std::optional<std::string> serviceNameOf(const LANEndpoint& endpoint) {
    if (std::holds_alternative<LANServiceEndpoint>(endpoint)) return describe(endpoint);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> trimmedNonEmpty(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const QString trimmed = QString::fromStdString(*text).trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed.toStdString();
}

LANAdvertisement::LANAdvertisement(std::string routeID, NearbyRouteLane lane, LANEndpoint endpoint, TXTRecord record,
                                   std::string displayName)
    : routeID(std::move(routeID)),
      lane(lane),
      endpoint(std::move(endpoint)),
      serviceName(serviceNameOf(this->endpoint)),
      record(std::move(record)),
      displayName(WireText::cleanedOutsideText(displayName, WireText::deviceNameMaxBytes)) {}

LANAdvertisement LANAdvertisement::fromBrowseResult(const NetworkBrowseResult& result, NearbyRouteLane lane) {
    TXTRecord record = result.txtRecord.value_or(TXTRecord{});
    // Any device on the network can advertise any bytes: the name is cleaned as a name the wire brings is, and one
    // that cleans to nothing falls back as an empty one does.
    std::string displayName =
        WireText::cleanedOutsideText(value(record, displayNameKey).value_or(""), WireText::deviceNameMaxBytes);
    if (displayName.empty()) {
        if (const auto* service = std::get_if<LANServiceEndpoint>(&result.endpoint)) {
            displayName = WireText::cleanedOutsideText(service->name, WireText::deviceNameMaxBytes);
        }
    }
    if (displayName.empty()) displayName = fallbackDisplayName;
    return LANAdvertisement(describe(result.endpoint), lane, result.endpoint, std::move(record),
                            std::move(displayName));
}

std::optional<std::string> LANAdvertisement::deviceID() const {
    return trimmedNonEmpty(value(record, deviceIdKey));
}

std::optional<std::string> LANAdvertisement::authProtocol() const {
    return trimmedNonEmpty(value(record, WireProtocol::txtAuthProtocolKey()));
}

bool LANAdvertisement::supportsAuthProtocol() const {
    const auto name = authProtocol();
    const auto& accepted = WireProtocol::authProtocols();
    return name && std::find(accepted.begin(), accepted.end(), *name) != accepted.end();
}

std::optional<std::int64_t> LANAdvertisement::protocolVersion() const {
    const auto text = trimmedNonEmpty(value(record, WireProtocol::txtProtocolVersionKey()));
    if (!text) return std::nullopt;
    return parseSigned(*text);
}

bool LANAdvertisement::protocolTooOld() const {
    const auto version = protocolVersion();
    return version && *version < WireProtocol::minProtocolVersion();
}

std::optional<std::uint16_t> LANAdvertisement::videoPort() const {
    return port(record, videoPortKey);
}

std::optional<std::uint16_t> LANAdvertisement::sceneTransferPort() const {
    return port(record, sceneTransferPortKey);
}

}  // namespace vesk
