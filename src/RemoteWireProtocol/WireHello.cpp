/*
 * Builds the hello a side sends, turns it into a JSON object and reads one back. Text and features
 * are normalised only in make; fromJSON copies members as received, so a decoded hello keeps its
 * sender's feature order and repeats. Its reads share one WireJSONReader, which holds the first
 * failure until finish returns either that or the filled record.
 */
#include "RemoteWireProtocol/WireHello.hpp"

#include "RemoteWireProtocol/WireCanonicalJSON.hpp"
#include "RemoteWireProtocol/WireJSONReader.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <algorithm>
#include <utility>

namespace vesk {

namespace {

constexpr std::int64_t deviceNameBytes = 64;
constexpr std::int64_t appVersionBytes = 32;

}  // namespace

WireHello WireHello::make(WireRole role, std::string deviceId, std::string_view deviceName, std::string platform,
                          std::string_view appVersion, std::vector<std::string> features,
                          std::optional<std::string> heldTimelineRevision, std::int64_t protocolVersion,
                          std::int64_t minProtocolVersion) {
    // Sorting has to come first, since unique drops only neighbouring repeats: b, a, b becomes a,
    // b, b and then a, b.
    std::vector<std::string> sorted = WireCanonicalJSON::sortKeys(std::move(features));
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // Designated initialisers must follow the order in which the fields are declared, so moving a
    // field in the struct means moving it here.
    return WireHello{
        .protocolVersion = protocolVersion,
        .minProtocolVersion = minProtocolVersion,
        .role = role,
        .deviceId = std::move(deviceId),
        .deviceName = WireText::sanitize(deviceName, deviceNameBytes).value_or("Vesk"),
        .platform = std::move(platform),
        .appVersion = WireText::sanitize(appVersion, appVersionBytes).value_or("0"),
        .features = std::move(sorted),
        .heldTimelineRevision = std::move(heldTimelineRevision),
    };
}

std::set<std::string> WireHello::commonFeatures(const std::vector<std::string>& ids) const {
    std::set<std::string> common;
    for (const std::string& id : ids) {
        // A linear search, because a hello from fromJSON may hold its features unsorted. Repeats
        // in either list collapse in the set.
        if (std::find(features.begin(), features.end(), id) != features.end()) common.insert(id);
    }
    return common;
}

WireJSONObject WireHello::toJSON() const {
    // With no features this is an empty array and the member is still written, as fromJSON fails
    // when it is missing.
    WireJSONArray featureArray(features.begin(), features.end());
    WireJSONObject object{
        {"protocolVersion", protocolVersion},
        {"minProtocolVersion", minProtocolVersion},
        {"role", rawValue(role)},
        {"deviceId", deviceId},
        {"deviceName", deviceName},
        {"platform", platform},
        {"appVersion", appVersion},
        {"features", std::move(featureArray)},
    };
    // Left out when absent, not written as null: readOptional takes a present null for a value and
    // fails it with "expected string".
    if (heldTimelineRevision) object.set("heldTimelineRevision", *heldTimelineRevision);
    return object;
}

Expected<WireHello, WireDecodingError> WireHello::fromJSON(const WireJSONValue& value) {
    WireJSONReader reader(value);
    WireHello hello;
    reader.read("protocolVersion", hello.protocolVersion);
    reader.read("minProtocolVersion", hello.minProtocolVersion);
    reader.read("role", hello.role);
    reader.read("deviceId", hello.deviceId);
    reader.read("deviceName", hello.deviceName);
    reader.read("platform", hello.platform);
    reader.read("appVersion", hello.appVersion);
    // The reader has no overload for a list of strings, so this member is walked by hand, and only
    // while nothing has failed yet.
    if (!reader.failure()) {
        const WireJSONValue* list = reader.member("features");
        const WireJSONArray* items = list == nullptr ? nullptr : list->array();
        if (list == nullptr) {
            reader.fail("features", "missing");
        } else if (items == nullptr) {
            reader.fail("features", "expected array");
        } else {
            for (std::size_t i = 0; i < items->size(); ++i) {
                const std::string* id = (*items)[i].string();
                if (id == nullptr) {
                    // The path names the entry by its index from zero: a number in second place is
                    // reported as "features[1]".
                    reader.fail("features[" + std::to_string(i) + "]", "expected string");
                    break;
                }
                hello.features.push_back(*id);
            }
        }
    }
    reader.readOptional("heldTimelineRevision", hello.heldTimelineRevision);
    // After a failure the partly filled hello is dropped and only the error is returned.
    return reader.finish(std::move(hello));
}

}  // namespace vesk
