// TXT records as phones on the network send them: raw entries read into a
// record and every value the controller derives from it.
#include "ControllerCore/Nearby/AvahiServiceTable.hpp"
#include "ControllerCore/Nearby/LANAdvertisement.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// The protocol version as std::from_chars reads it, a leading plus sign allowed.
std::optional<std::int64_t> referenceVersion(const vesk::TXTRecord& record) {
    const auto found = record.find("protocolVersion");
    if (found == record.end()) return std::nullopt;
    const auto text = vesk::trimmedNonEmpty(found->second);
    if (!text) return std::nullopt;
    std::string_view digits = *text;
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty() || digits.front() == '-') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A zero byte separates entries, as the length bytes do on the wire.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> entries;
    std::size_t start = 0;
    while (start <= input.size()) {
        const std::size_t end = std::min(input.find('\0', start), input.size());
        entries.push_back(input.substr(start, end - start));
        start = end + 1;
    }

    const vesk::NetworkBrowseResult result{
        vesk::LANServiceEndpoint{"Phone", "_trellimond._tcp", "local", {{"127.0.0.1", 1}}},
        vesk::txtRecordFromEntries(entries)};
    const auto advertisement = vesk::LANAdvertisement::fromBrowseResult(result, vesk::NearbyRouteLane::lanRestricted);
    (void)advertisement.deviceID();
    (void)advertisement.supportsAuthProtocol();
    (void)advertisement.protocolTooOld();
    const auto video = advertisement.videoPort();
    const auto scene = advertisement.sceneTransferPort();
    if ((video && *video == 0) || (scene && *scene == 0)) __builtin_trap();
    if (advertisement.protocolVersion() != referenceVersion(advertisement.record)) __builtin_trap();
    // Whatever was advertised, the name shown is one clean, well-formed line the wire could carry.
    const std::string& name = advertisement.displayName;
    if (name.empty() || static_cast<std::int64_t>(name.size()) > vesk::WireText::deviceNameMaxBytes) __builtin_trap();
    if (!vesk::WireText::isWellFormedUTF8(name)) __builtin_trap();
    if (vesk::WireText::cleanedOutsideText(name, vesk::WireText::deviceNameMaxBytes) != name) __builtin_trap();
    if (vesk::WireText::escapedForOneLine(name) != name) __builtin_trap();
    return 0;
}
