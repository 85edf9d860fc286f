#pragma once

#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/WireDecodingError.hpp"
#include "RemoteWireProtocol/WireJSONValue.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// One row of a rundown: a beat of the phone's scene.
struct WireBeatSummary {
    // Unique within the rundown.
    std::string id;
    // The beat's kind, a word chosen by the authoring side.
    std::string type;
    std::optional<std::string> title = std::nullopt;
    // The operator's cue label for the beat.
    std::optional<std::string> cueLabel = std::nullopt;
    bool isDisabled = false;

    // A summary for sending: the title cleaned to a wire text of at most 120
    // bytes, the cue label fitted to the budget; id and type as given.
    static WireBeatSummary make(std::string id, std::string type, std::optional<std::string_view> title,
                                std::optional<std::string_view> cueLabel, bool isDisabled, std::int64_t cueLabelBudget);

    // The cleaned text when it fits the budget in UTF-8 bytes; otherwise as
    // much of it as leaves room for a trailing "…", cut back to the last word
    // break when there is one. None when nothing is left before the ellipsis.
    static std::optional<std::string> fitCueLabel(std::string_view text, std::int64_t budget);

    WireJSONValue toJSON() const;
    static Expected<WireBeatSummary, WireDecodingError> fromJSON(const WireJSONValue& value);

    friend bool operator==(const WireBeatSummary&, const WireBeatSummary&) = default;
};

// One page of a rundown, the payload of one "rundown" frame.
struct WireRundownPage {
    // The revision of the scene's timeline the rows belong to.
    std::string timelineRevision;
    std::optional<std::string> sceneName = std::nullopt;
    // Beats in the whole rundown.
    std::int64_t total = 0;
    // Position of this page's first beat in the whole rundown.
    std::int64_t offset = 0;
    std::vector<WireBeatSummary> beats;

    // The scene name cleaned to a wire text of at most 120 bytes; the rest as
    // given.
    static WireRundownPage make(std::string timelineRevision, std::optional<std::string_view> sceneName,
                                std::int64_t total, std::int64_t offset, std::vector<WireBeatSummary> beats);

    // The page's members as they stand beside the frame's "type".
    WireJSONObject toJSON() const;
    // Reads the members as they are, checking nothing; other members, such as
    // "type", are left alone.
    static Expected<WireRundownPage, WireDecodingError> fromJSON(const WireJSONValue& value);

    friend bool operator==(const WireRundownPage&, const WireRundownPage&) = default;
};

}  // namespace vesk
