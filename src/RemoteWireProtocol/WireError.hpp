#pragma once

#include "RemoteWireProtocol/WireFrameType.hpp"
#include "RemoteWireProtocol/WireRole.hpp"
#include "RemoteWireProtocol/WireSchemaViolation.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vesk {

// Why a frame is refused by the codec or a rundown cannot be paged.
struct WireError {
    // A body or announced length above the cap that applies.
    struct FrameTooLarge {
        std::int64_t byteCount = 0;
        friend bool operator==(const FrameTooLarge&, const FrameTooLarge&) = default;
    };
    // The body breaks the schema; commandID names the offending command request when it can be named.
    struct Schema {
        WireSchemaViolation violation;
        std::optional<std::string> commandID;
        friend bool operator==(const Schema&, const Schema&) = default;
    };
    // That role may not send that frame type.
    struct WrongSender {
        WireFrameType frameType = WireFrameType::hello;
        WireRole role = WireRole::controller;
        friend bool operator==(const WrongSender&, const WrongSender&) = default;
    };
    // A rundown too long to be paged.
    struct RundownTooLong {
        std::int64_t beatCount = 0;
        friend bool operator==(const RundownTooLong&, const RundownTooLong&) = default;
    };
    // An empty body or a zero length prefix.
    struct EmptyFrame {
        friend bool operator==(const EmptyFrame&, const EmptyFrame&) = default;
    };
    // Not exactly one canonical JSON value, or a frame that does not write and read back canonically.
    struct NonCanonical {
        friend bool operator==(const NonCanonical&, const NonCanonical&) = default;
    };
    // Canonical JSON, but not an object.
    struct NotObject {
        friend bool operator==(const NotObject&, const NotObject&) = default;
    };
    // Two beats of a rundown share an id.
    struct DuplicateBeatID {
        friend bool operator==(const DuplicateBeatID&, const DuplicateBeatID&) = default;
    };
    // A touch whose gesture was cancelled is never sent.
    struct UnsentGesture {
        friend bool operator==(const UnsentGesture&, const UnsentGesture&) = default;
    };

    using Case = std::variant<FrameTooLarge, Schema, WrongSender, RundownTooLong, EmptyFrame, NonCanonical, NotObject,
                              DuplicateBeatID, UnsentGesture>;

    template <typename C,
              std::enable_if_t<std::is_constructible_v<Case, C&&> && !std::is_same_v<std::remove_cvref_t<C>, WireError>,
                               int> = 0>
    WireError(C&& error) : value(std::forward<C>(error)) {}

    Case value;

    friend bool operator==(const WireError&, const WireError&) = default;
};

}  // namespace vesk
