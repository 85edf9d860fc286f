// TXT record data as it comes off the network: counted strings, read into an
// Avahi string list the way the daemon's resolver hands it over, then into a
// record and every value the controller derives from it. Entries may hold any
// byte, zero bytes included.

#include "ControllerCore/Nearby/AvahiServiceTable.hpp"
#include "ControllerCore/Nearby/LANAdvertisement.hpp"

#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

bool survivesUTF8(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString() == bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesk;
    AvahiStringList* list = nullptr;
    if (avahi_string_list_parse(data, size, &list) < 0) return 0;
    const TXTRecord record = txtRecordFromStringList(list);

    // The entries as the bytes lay them out, each a length byte and that many bytes.
    std::map<std::string_view, std::vector<std::string_view>> valuesByKey;
    std::size_t entryCount = 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = static_cast<std::uint8_t>(bytes[at]);
        const std::string_view entry = bytes.substr(at + 1, length);
        at += 1 + length;
        if (entry.empty()) continue;
        ++entryCount;
        const auto equals = entry.find('=');
        const std::string_view key = entry.substr(0, equals);
        valuesByKey[key].push_back(equals == std::string_view::npos ? std::string_view() : entry.substr(equals + 1));
    }
    require(record.size() <= entryCount);
    for (const auto& [key, value] : record) require(!key.empty());
    // A key given once, in clean UTF-8, reads as exactly its value, zero bytes and all.
    for (const auto& [key, values] : valuesByKey) {
        if (key.empty() || values.size() != 1 || !survivesUTF8(key) || !survivesUTF8(values.front())) continue;
        const auto found = record.find(std::string(key));
        require(found != record.end() && found->second == values.front());
    }

    const NetworkBrowseResult result{LANServiceEndpoint{"Phone", "_trellimond._tcp", "local", {{"127.0.0.1", 1}}},
                                     record};
    const auto advertisement = LANAdvertisement::fromBrowseResult(result, NearbyRouteLane::peerCapable);
    (void)advertisement.deviceID();
    (void)advertisement.supportsAuthProtocol();
    (void)advertisement.protocolTooOld();
    (void)advertisement.protocolVersion();
    const auto video = advertisement.videoPort();
    const auto scene = advertisement.sceneTransferPort();
    require(!(video && *video == 0) && !(scene && *scene == 0));
    avahi_string_list_free(list);
    return 0;
}
