#pragma once

#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/WireDecodingError.hpp"
#include "RemoteWireProtocol/WireJSONValue.hpp"
#include "RemoteWireProtocol/WireRole.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// What each side says about itself when a link opens: who it is, which
// protocol versions it speaks and which optional features it supports.
struct WireHello {
    std::int64_t protocolVersion = 1;
    std::int64_t minProtocolVersion = 1;
    WireRole role = WireRole::controller;
    std::string deviceId;
    std::string deviceName;
    std::string platform;
    std::string appVersion;
    // Sorted by UTF-16 code units, each id once.
    std::vector<std::string> features;
    // The timeline revision the sender holds, when it holds one.
    std::optional<std::string> heldTimelineRevision = std::nullopt;

    // The name cleaned to a wire text of at most 64 bytes ("Vesk" when nothing
    // is left), the version to at most 32 bytes ("0"), the features without
    // repeats and sorted. Everything else is taken as given, and the feature
    // list is neither capped nor shortened: a caller that passes ids the
    // schema refuses gets a hello the encoder refuses.
    static WireHello make(WireRole role, std::string deviceId, std::string_view deviceName, std::string platform,
                          std::string_view appVersion, std::vector<std::string> features,
                          std::optional<std::string> heldTimelineRevision, std::int64_t protocolVersion,
                          std::int64_t minProtocolVersion);

    // The ids that are both in the list and among this hello's features.
    std::set<std::string> commonFeatures(const std::vector<std::string>& ids) const;

    // The hello's members as they stand beside the frame's "type".
    WireJSONObject toJSON() const;
    // Reads the members of a body the schema has accepted; other members, such
    // as "type", are left alone.
    static Expected<WireHello, WireDecodingError> fromJSON(const WireJSONValue& value);

    friend bool operator==(const WireHello&, const WireHello&) = default;
};

}  // namespace vesk
