#pragma once

#include "Foundation/Bytes.hpp"
#include "RemoteWireProtocol/WireRole.hpp"
#include "RemoteWireProtocol/WireTableSet.hpp"

#include <string>
#include <string_view>
#include <variant>

namespace vesk::WireRelayPolicy {

// The reasons a body is kept off the relay, exactly as they are reported.
namespace Reason {
inline constexpr std::string_view frameTooLarge = "frame_too_large";
inline constexpr std::string_view nonCanonical = "non_canonical";
inline constexpr std::string_view notObject = "not_object";
inline constexpr std::string_view wrongSender = "wrong_sender";
inline constexpr std::string_view disallowedMessageType = "disallowed_message_type";
// Followed by the violation's path, ": " and its problem.
inline constexpr std::string_view policyRejectedPrefix = "policy_rejected: ";
}  // namespace Reason

// Whether one frame body may cross the relay.
struct Verdict {
    struct Deny {
        std::string reason;
        friend bool operator==(const Deny&, const Deny&) = default;
    };
    struct Forward {
        friend bool operator==(const Forward&, const Forward&) = default;
    };

    std::variant<Deny, Forward> value;

    friend bool operator==(const Verdict&, const Verdict&) = default;
};

// The verdict on a bare body (no length prefix) from that sender: the same rule
// both ways, the first failing check deciding. Extension frames must belong to
// a registered table and a variant that may leave the local network.
Verdict verdict(ByteView body, WireRole sender, const WireTableSet& tables);

// The verdict on a body judged against the schema alone, for frames other than
// the extension frames.
Verdict coreFrameVerdict(ByteView body, WireRole sender);

}  // namespace vesk::WireRelayPolicy
