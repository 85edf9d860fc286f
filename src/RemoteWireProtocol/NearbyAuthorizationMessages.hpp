/*
 * Plain value records for the messages of two handshakes, one on the command socket and one on the
 * video socket, with the enumerations they carry and the wire texts of those enumerations. Each
 * handshake has its own hello, challenge, proof and result, while one cancel record serves both.
 * Every record repeats the attempt identifier and the route generation, so that a later frame can
 * be tied to the attempt its hello opened. The two results share one outcome template and differ
 * in its refusal reasons. Equality compares all fields of a record, signatures included.
 */
#pragma once

#include "Foundation/Bytes.hpp"
#include "Foundation/Uuid.hpp"
#include "RemoteWireProtocol/WireRawValue.hpp"

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace vesk {

// The handshake's records hold any value; the frame's field checks decide what
// may be written or accepted.

enum class NearbyAuthorizationCapability { command, video };

enum class NearbyAuthorizationCancellationReason { operatorCancelled, targetCancelled, superseded, shutdown };

enum class NearbyCommandAuthorizationRejection {
    cancelled,
    expired,
    capacityExceeded,
    unsupportedVersion,
    malformedProof,
    internalFailure,
};

// Has one reason more than the command enumeration, and it stands first, so the numeric values
// differ: cancelled is 0 there and 1 here. Convert between the two by name, never by casting.
enum class NearbyVideoAuthorizationRejection {
    sessionUnavailable,
    cancelled,
    expired,
    capacityExceeded,
    unsupportedVersion,
    malformedProof,
    internalFailure,
};

// The lane on which a nearby phone was found: plain local network only, or
// with peer-to-peer Wi-Fi allowed.
enum class NearbyRouteLane { lanRestricted, peerCapable };

// The table holds texts without their enumerators, so position alone ties a name to its value.
// Keep each array in declaration order and give a new enumerator its text at the matching place.
template <>
struct WireRawValues<NearbyAuthorizationCapability> {
    static constexpr std::array<std::string_view, 2> names{"command", "video"};
};

template <>
struct WireRawValues<NearbyAuthorizationCancellationReason> {
    static constexpr std::array<std::string_view, 4> names{"operatorCancelled", "targetCancelled", "superseded",
                                                           "shutdown"};
};

template <>
struct WireRawValues<NearbyCommandAuthorizationRejection> {
    static constexpr std::array<std::string_view, 6> names{"cancelled",          "expired",        "capacityExceeded",
                                                           "unsupportedVersion", "malformedProof", "internalFailure"};
};

// sessionUnavailable leads here just as it does in the enumeration; moving it in one place only
// would shift the other six names.
template <>
struct WireRawValues<NearbyVideoAuthorizationRejection> {
    static constexpr std::array<std::string_view, 7> names{"sessionUnavailable", "cancelled",          "expired",
                                                           "capacityExceeded",   "unsupportedVersion", "malformedProof",
                                                           "internalFailure"};
};

template <>
struct WireRawValues<NearbyRouteLane> {
    static constexpr std::array<std::string_view, 2> names{"lanRestricted", "peerCapable"};
};

// Names one authorization attempt; written as lower-case UUID text.
struct NearbyAuthorizationAttemptID {
    Uuid rawValue;

    // Supplies both equality and ordering, so an attempt identifier can be compared with != or
    // used as the key of an ordered container.
    friend auto operator<=>(const NearbyAuthorizationAttemptID&, const NearbyAuthorizationAttemptID&) = default;
};

// The phone's answer on one socket: a granted session, or a refusal.
template <typename Rejection>
struct NearbyAuthorizationOutcome {
    enum class Kind { accepted, rejected };

    struct Accepted {
        std::string commandSessionID;
        std::uint64_t commandSessionGeneration = 0;
        friend bool operator==(const Accepted&, const Accepted&) = default;
    };
    struct Rejected {
        Rejection reason;
        friend bool operator==(const Rejected&, const Rejected&) = default;
    };

    // Accepted is the first alternative, so a default-constructed outcome holds an acceptance with
    // an empty session identifier and generation 0. Code that builds a result must assign the
    // outcome and not rely on the default.
    std::variant<Accepted, Rejected> value;

    static NearbyAuthorizationOutcome accepted(std::string commandSessionID, std::uint64_t commandSessionGeneration) {
        return {Accepted{std::move(commandSessionID), commandSessionGeneration}};
    }
    static NearbyAuthorizationOutcome rejected(Rejection reason) { return {Rejected{reason}}; }

    // Derived from the variant on each call rather than stored, so the kind cannot disagree with
    // the value held.
    Kind kind() const { return std::holds_alternative<Accepted>(value) ? Kind::accepted : Kind::rejected; }
    // Null when the outcome is a refusal, as rejection() is null for an acceptance. The pointer
    // refers into this object and must not be used after the outcome is reassigned or destroyed.
    const Accepted* acceptance() const { return std::get_if<Accepted>(&value); }
    const Rejected* rejection() const { return std::get_if<Rejected>(&value); }

    friend bool operator==(const NearbyAuthorizationOutcome&, const NearbyAuthorizationOutcome&) = default;
};

using NearbyCommandAuthorizationOutcome = NearbyAuthorizationOutcome<NearbyCommandAuthorizationRejection>;
using NearbyVideoAuthorizationOutcome = NearbyAuthorizationOutcome<NearbyVideoAuthorizationRejection>;

// Opens the command socket (controller to phone).
struct NearbyOperatorHello {
    Uuid operatorID;
    std::string installationName;
    Bytes operatorPublicKey;
    Bytes operatorNonce;
    // Only a starting value: the field is an ordinary member and may be set to video, so the type
    // alone does not prove which capability a hello asks for.
    NearbyAuthorizationCapability capability = NearbyAuthorizationCapability::command;
    NearbyAuthorizationAttemptID attemptID;
    std::uint64_t routeAttemptGeneration = 0;

    friend bool operator==(const NearbyOperatorHello&, const NearbyOperatorHello&) = default;
};

// The phone's signed answer to the hello.
struct NearbyTargetChallenge {
    NearbyAuthorizationAttemptID attemptID;
    std::uint64_t routeAttemptGeneration = 0;
    std::string targetDeviceID;
    Bytes targetPublicKey;
    Bytes targetNonce;
    std::uint64_t expiresAtMilliseconds = 0;
    Bytes targetSignature;

    friend bool operator==(const NearbyTargetChallenge&, const NearbyTargetChallenge&) = default;
};

// The controller's signed answer to the challenge.
struct NearbyOperatorProof {
    NearbyAuthorizationAttemptID attemptID;
    std::uint64_t routeAttemptGeneration = 0;
    Bytes signature;

    friend bool operator==(const NearbyOperatorProof&, const NearbyOperatorProof&) = default;
};

// Ends a command-socket handshake.
struct NearbyAuthorizationResult {
    NearbyAuthorizationAttemptID attemptID;
    std::uint64_t routeAttemptGeneration = 0;
    // Starts out as an acceptance, like any default outcome, until a caller or the JSON reader
    // assigns it.
    NearbyCommandAuthorizationOutcome outcome;
    Bytes targetSignature;

    friend bool operator==(const NearbyAuthorizationResult&, const NearbyAuthorizationResult&) = default;
};

// Ends a handshake early, on either socket, from either side.
struct NearbyAuthorizationCancel {
    NearbyAuthorizationAttemptID attemptID;
    std::uint64_t routeAttemptGeneration = 0;
    NearbyAuthorizationCancellationReason reason = NearbyAuthorizationCancellationReason::operatorCancelled;

    friend bool operator==(const NearbyAuthorizationCancel&, const NearbyAuthorizationCancel&) = default;
};

// Opens the video socket and names the command session it binds to.
struct NearbyVideoHello {
    Uuid operatorID;
    std::string commandSessionID;
    Bytes operatorNonce;
    NearbyAuthorizationCapability capability = NearbyAuthorizationCapability::video;
    NearbyAuthorizationAttemptID attemptID;
    std::uint64_t routeAttemptGeneration = 0;

    friend bool operator==(const NearbyVideoHello&, const NearbyVideoHello&) = default;
};

// Carries what the command challenge does, plus the identifier and generation of the command
// session, so the phone's answer names the session the video is for.
struct NearbyVideoChallenge {
    NearbyAuthorizationAttemptID attemptID;
    std::uint64_t routeAttemptGeneration = 0;
    std::string targetDeviceID;
    Bytes targetPublicKey;
    std::string commandSessionID;
    std::uint64_t commandSessionGeneration = 0;
    Bytes targetNonce;
    std::uint64_t expiresAtMilliseconds = 0;
    Bytes targetSignature;

    friend bool operator==(const NearbyVideoChallenge&, const NearbyVideoChallenge&) = default;
};

// Has the same fields as NearbyOperatorProof but stays a separate type, because overloads and
// template specialisations pick the handling of a record by its type.
struct NearbyVideoProof {
    NearbyAuthorizationAttemptID attemptID;
    std::uint64_t routeAttemptGeneration = 0;
    Bytes signature;

    friend bool operator==(const NearbyVideoProof&, const NearbyVideoProof&) = default;
};

struct NearbyVideoAuthorizationResult {
    NearbyAuthorizationAttemptID attemptID;
    std::uint64_t routeAttemptGeneration = 0;
    NearbyVideoAuthorizationOutcome outcome;
    Bytes targetSignature;

    friend bool operator==(const NearbyVideoAuthorizationResult&, const NearbyVideoAuthorizationResult&) = default;
};

}  // namespace vesk

// Lets attempt identifiers key unordered containers. Hashing must cover no more than equality
// compares; here both depend on the UUID alone.
template <>
struct std::hash<vesk::NearbyAuthorizationAttemptID> {
    std::size_t operator()(const vesk::NearbyAuthorizationAttemptID& id) const noexcept {
        const auto& bytes = id.rawValue.bytes();
        // The view is given an explicit length, so a zero byte inside the UUID does not cut the
        // hashed range short. It borrows the identifier's bytes for this call only, without
        // copying them.
        return std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
};
