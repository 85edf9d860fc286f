#pragma once

#include "RemoteWireProtocol/NearbyAuthorizationFrameKind.hpp"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vesk {

// The one error of the handshake's codec, frame parser, payload reading and
// sequence machine. It carries data, never a sentence for the operator.
struct NearbyAuthorizationError {
    struct InvalidFrameLength {
        std::int64_t length;
        friend bool operator==(const InvalidFrameLength&, const InvalidFrameLength&) = default;
    };
    struct FrameTooLarge {
        std::int64_t length;
        friend bool operator==(const FrameTooLarge&, const FrameTooLarge&) = default;
    };
    struct TruncatedFrame {
        std::int64_t expected;
        std::int64_t actual;
        friend bool operator==(const TruncatedFrame&, const TruncatedFrame&) = default;
    };
    struct UnsupportedVersion {
        std::uint16_t version;
        friend bool operator==(const UnsupportedVersion&, const UnsupportedVersion&) = default;
    };
    struct UnknownKind {
        std::uint8_t kindByte;
        friend bool operator==(const UnknownKind&, const UnknownKind&) = default;
    };
    struct InvalidField {
        std::string field;
        friend bool operator==(const InvalidField&, const InvalidField&) = default;
    };
    struct InvalidSequence {
        std::string expected;
        NearbyAuthorizationFrameKind received;
        friend bool operator==(const InvalidSequence&, const InvalidSequence&) = default;
    };
    struct RecoveryMismatch {
        std::string what;
        friend bool operator==(const RecoveryMismatch&, const RecoveryMismatch&) = default;
    };
    struct MalformedPayload {
        friend bool operator==(const MalformedPayload&, const MalformedPayload&) = default;
    };
    struct Expired {
        friend bool operator==(const Expired&, const Expired&) = default;
    };
    struct CurrentTimeRequired {
        friend bool operator==(const CurrentTimeRequired&, const CurrentTimeRequired&) = default;
    };
    struct PrefaceDeadlineExceeded {
        friend bool operator==(const PrefaceDeadlineExceeded&, const PrefaceDeadlineExceeded&) = default;
    };
    struct ParserAlreadyHandedOff {
        friend bool operator==(const ParserAlreadyHandedOff&, const ParserAlreadyHandedOff&) = default;
    };

    using Case = std::variant<InvalidFrameLength, FrameTooLarge, TruncatedFrame, UnsupportedVersion, UnknownKind,
                              InvalidField, InvalidSequence, RecoveryMismatch, MalformedPayload, Expired,
                              CurrentTimeRequired, PrefaceDeadlineExceeded, ParserAlreadyHandedOff>;

    Case value;

    template <typename C, std::enable_if_t<std::is_constructible_v<Case, C&&>, int> = 0>
    NearbyAuthorizationError(C&& c) : value(std::forward<C>(c)) {}

    static NearbyAuthorizationError invalidFrameLength(std::int64_t length) { return InvalidFrameLength{length}; }
    static NearbyAuthorizationError frameTooLarge(std::int64_t length) { return FrameTooLarge{length}; }
    static NearbyAuthorizationError truncatedFrame(std::int64_t expected, std::int64_t actual) {
        return TruncatedFrame{expected, actual};
    }
    static NearbyAuthorizationError unsupportedVersion(std::uint16_t version) { return UnsupportedVersion{version}; }
    static NearbyAuthorizationError unknownKind(std::uint8_t kindByte) { return UnknownKind{kindByte}; }
    static NearbyAuthorizationError invalidField(std::string field) { return InvalidField{std::move(field)}; }
    static NearbyAuthorizationError invalidSequence(std::string expected, NearbyAuthorizationFrameKind received) {
        return InvalidSequence{std::move(expected), received};
    }
    static NearbyAuthorizationError recoveryMismatch(std::string what) { return RecoveryMismatch{std::move(what)}; }
    static NearbyAuthorizationError malformedPayload() { return MalformedPayload{}; }
    static NearbyAuthorizationError expired() { return Expired{}; }
    static NearbyAuthorizationError currentTimeRequired() { return CurrentTimeRequired{}; }
    static NearbyAuthorizationError prefaceDeadlineExceeded() { return PrefaceDeadlineExceeded{}; }
    static NearbyAuthorizationError parserAlreadyHandedOff() { return ParserAlreadyHandedOff{}; }

    // A diagnostic rendering of the value, e.g. `truncatedFrame(expected: 104,
    // actual: 50)`, for texts that are logged and never parsed.
    std::string description() const;

    friend bool operator==(const NearbyAuthorizationError&, const NearbyAuthorizationError&) = default;
};

// Lets test failures show the value rather than its bytes.
void PrintTo(const NearbyAuthorizationError& error, std::ostream* out);

}  // namespace vesk
