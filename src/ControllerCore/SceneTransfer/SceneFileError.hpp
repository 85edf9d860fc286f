#pragma once

#include "RemoteWireProtocol/WireRawValue.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vesk {

namespace SceneFileChannel {

// Why a phone failed or refused a scene, as its failure reply names it.
enum class FailureReason { invalidHeader, tooLarge, busy, versionMismatch, integrityMismatch, installFailed };

}  // namespace SceneFileChannel

template <>
struct WireRawValues<SceneFileChannel::FailureReason> {
    static constexpr std::array<std::string_view, 6> names{"invalidHeader",   "tooLarge",          "busy",
                                                           "versionMismatch", "integrityMismatch", "installFailed"};
};

// The error of every scene-file transfer step. Each case has the sentence the operator is shown.
struct SceneFileError {
    struct Failed {
        std::string text;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct InvalidHeader {
        friend bool operator==(const InvalidHeader&, const InvalidHeader&) = default;
    };
    struct TooLarge {
        friend bool operator==(const TooLarge&, const TooLarge&) = default;
    };
    struct Busy {
        friend bool operator==(const Busy&, const Busy&) = default;
    };
    struct VersionMismatch {
        friend bool operator==(const VersionMismatch&, const VersionMismatch&) = default;
    };
    struct ConnectionClosed {
        friend bool operator==(const ConnectionClosed&, const ConnectionClosed&) = default;
    };
    struct TimedOut {
        friend bool operator==(const TimedOut&, const TimedOut&) = default;
    };
    struct DigestMismatch {
        friend bool operator==(const DigestMismatch&, const DigestMismatch&) = default;
    };
    struct Unreachable {
        friend bool operator==(const Unreachable&, const Unreachable&) = default;
    };

    using Reason = std::variant<Failed, InvalidHeader, TooLarge, Busy, VersionMismatch, ConnectionClosed, TimedOut,
                                DigestMismatch, Unreachable>;
    Reason reason;

    static SceneFileError failed(std::string text) { return {Failed{std::move(text)}}; }
    static SceneFileError invalidHeader() { return {InvalidHeader{}}; }
    static SceneFileError tooLarge() { return {TooLarge{}}; }
    static SceneFileError busy() { return {Busy{}}; }
    static SceneFileError versionMismatch() { return {VersionMismatch{}}; }
    static SceneFileError connectionClosed() { return {ConnectionClosed{}}; }
    static SceneFileError timedOut() { return {TimedOut{}}; }
    static SceneFileError digestMismatch() { return {DigestMismatch{}}; }
    static SceneFileError unreachable() { return {Unreachable{}}; }

    // The sentence shown to the operator.
    std::string description() const;

    // What a receiver names in its failure reply for this error; nothing for the errors of the connection.
    std::optional<SceneFileChannel::FailureReason> replyReason() const;

    // The error a sender raises for a failure reply: the reason's own case, or `failed` with the phone's message
    // (or, without one, the default text of the step that read the reply).
    static SceneFileError forReply(std::optional<SceneFileChannel::FailureReason> reason,
                                   const std::optional<std::string>& message, std::string_view defaultText);

    friend bool operator==(const SceneFileError&, const SceneFileError&) = default;
};

}  // namespace vesk
