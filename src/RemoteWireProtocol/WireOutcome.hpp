#pragma once

#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/WireCommandKind.hpp"
#include "RemoteWireProtocol/WireDecodingError.hpp"
#include "RemoteWireProtocol/WireJSONValue.hpp"
#include "RemoteWireProtocol/WireRawValue.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace vesk {

// Texts in these answers compare as Unicode text: canonically equivalent
// texts are equal.

enum class WireOutcomeKind { applied, rejected, declined };

template <>
struct WireRawValues<WireOutcomeKind> {
    static constexpr std::array<std::string_view, 3> names{"applied", "rejected", "declined"};
};

// Why a phone refused a command.
struct WireRejection {
    enum class Code {
        unauthorized,
        busy,
        noScene,
        nothingToControl,
        invalidArgument,
        unsupported,
        staleTarget,
        failed
    };

    Code code = Code::failed;
    // A sentence for the operator.
    std::string detail;

    // The detail cleaned to a wire text of at most 200 bytes, or the code's
    // wire name when nothing is left. Every rejection this side builds goes
    // through here.
    static WireRejection make(Code code, std::string_view detail);

    // The answer for a full duplicate table.
    static const WireRejection& busy();

    WireJSONValue toJSON() const;
    static Expected<WireRejection, WireDecodingError> fromJSON(const WireJSONValue& value);

    friend bool operator==(const WireRejection& a, const WireRejection& b);
};

template <>
struct WireRawValues<WireRejection::Code> {
    static constexpr std::array<std::string_view, 8> names{
        "unauthorized",    "busy",        "noScene",     "nothingToControl",
        "invalidArgument", "unsupported", "staleTarget", "failed",
    };
};

// Why a phone declined to play a beat.
struct WireDecline {
    enum class Code { requirementUnmet, unreachable };

    Code code = Code::requirementUnmet;
    std::string detail;

    // The same cleaning and fallback as WireRejection::make.
    static WireDecline make(Code code, std::string_view detail);

    WireJSONValue toJSON() const;
    static Expected<WireDecline, WireDecodingError> fromJSON(const WireJSONValue& value);

    friend bool operator==(const WireDecline& a, const WireDecline& b);
};

template <>
struct WireRawValues<WireDecline::Code> {
    static constexpr std::array<std::string_view, 2> names{"requirementUnmet", "unreachable"};
};

// Where the phone's timeline stands after a command that moves the beat.
struct WireBeatPosition {
    std::string timelineRevision;
    std::int64_t step = 0;
    std::optional<std::string> currentBeatId = std::nullopt;
    std::optional<std::string> nextBeatId = std::nullopt;
    std::optional<bool> didSkip = std::nullopt;

    WireJSONValue toJSON() const;
    static Expected<WireBeatPosition, WireDecodingError> fromJSON(const WireJSONValue& value);

    friend bool operator==(const WireBeatPosition& a, const WireBeatPosition& b);
};

// A phone's answer to one command. On the wire it is one flat object whose
// "kind" names the case.
struct WireOutcome {
    enum class Key { kind, reason, beatId, position };

    struct Applied {
        std::optional<WireBeatPosition> position;
        friend bool operator==(const Applied&, const Applied&) = default;
    };
    struct Rejected {
        WireRejection rejection;
        friend bool operator==(const Rejected&, const Rejected&) = default;
    };
    struct Declined {
        std::string beatId;
        WireDecline reason;
        friend bool operator==(const Declined& a, const Declined& b);
    };

    std::variant<Applied, Rejected, Declined> value;

    // A rejection with that code and detail text.
    static WireOutcome rejected(WireRejection::Code code, std::string_view detail);

    WireOutcomeKind kind() const;

    // Whether this is an acceptable answer to a command of the kind: its kind
    // must be one the schema permits, and an applied answer must carry a
    // position exactly when the kind moves the beat.
    bool permittedForKind(WireCommandKind kind) const;
    // The same rule for any command: the kinds it permits, and whether it
    // moves the beat.
    bool permittedBy(const std::set<WireOutcomeKind>& kinds, bool movesBeat) const;

    WireJSONValue toJSON() const;
    static Expected<WireOutcome, WireDecodingError> fromJSON(const WireJSONValue& value);

    friend bool operator==(const WireOutcome&, const WireOutcome&) = default;
};

template <>
struct WireRawValues<WireOutcome::Key> {
    static constexpr std::array<std::string_view, 4> names{"kind", "reason", "beatId", "position"};
};

// The outcome kinds the shared schema lets a command of the kind be answered
// with; empty for a kind the schema does not list.
const std::set<WireOutcomeKind>& permittedOutcomes(WireCommandKind kind);

}  // namespace vesk
