/*
 * Runs raw frame bodies through the relay policy and compares the verdict with an expected reason.
 * The helpers build extension frames as text and flatten a verdict to a string, so one table can
 * hold forwarded and denied frames alike. Many bodies break more than one rule or sit just beside
 * a limit, which makes the table a record of the order of the checks as well as of their results.
 * A second test covers the core verdict, which is given no extension tables.
 */
#include "RemoteWireProtocol/WireRelayPolicy.hpp"
#include "support/WireExtensionSamples.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace vesk {
namespace {

// A verdict that is not a Deny becomes \"forward\", which no denial in these tables uses as its
// reason.
std::string reasonOf(const WireRelayPolicy::Verdict& verdict) {
    const auto* denied = std::get_if<WireRelayPolicy::Verdict::Deny>(&verdict.value);
    return denied != nullptr ? denied->reason : "forward";
}

// Writes the keys in sorted order without spaces, because anything else would be denied as
// non-canonical before the extension rules are reached. The command is inserted as raw JSON and
// must be canonical itself; the table name is not escaped.
std::string extCommand(std::string_view table, std::string_view command) {
    return R"({"command":)" + std::string(command) + R"(,"id":"cmd-1","table":")" + std::string(table) +
           R"(","type":"extCommandRequest"})";
}

// The same rules hold here: sorted keys, a body that is already canonical JSON, and a table name
// that needs no escaping.
std::string extState(std::string_view table, std::string_view body) {
    return R"({"body":)" + std::string(body) + R"(,"seq":1,"table":")" + std::string(table) + R"(","type":"extState"})";
}

TEST(WireRelayPolicy, ForwardsOnlyWhatTheSenderMayPutOnTheRelay) {
    using Role = WireRole;
    const std::string go = R"({"command":{"expectedBeatId":"b1","expectedStep":1,"kind":"go","timelineRevision":"r1"},)"
                           R"("id":"cmd-1","type":"commandRequest"})";
    const std::string hello =
        R"({"appVersion":"1.0","deviceId":"phone-1","deviceName":"Hero","features":[],"minProtocolVersion":1,)"
        R"("platform":"ios","protocolVersion":1,"role":"phone","type":"hello"})";
    const std::string pan = R"({"angle":12.5,"kind":"rigPan"})";
    const std::string status = R"({"angle":1,"kind":"rigStatus","presets":[]})";
    // Over 5000 bytes: well under the 32768 allowed for any frame, so a size denial must come from
    // the smaller cap of this message type.
    const std::string longRequest =
        R"({"command":{"kind":"resync"},"id":")" + std::string(5000, 'a') + R"(","type":"commandRequest"})";
    // Canonical and with an angle that is accepted elsewhere, so its length is what gets it
    // denied.
    const std::string longPan = R"({"angle":1,"kind":"rigPan","note":")" + std::string(600, 'n') + R"("})";

    struct Case {
        const char* what;
        std::string body;
        WireRole sender;
        std::string reason;
    };
    // The rows show the order of the checks. Size comes before parsing: 32768 spaces are
    // non_canonical, and one more is frame_too_large. The sender comes before the table lookup: a
    // state for the unknown table \"fog\" sent by the controller is wrong_sender, not
    // disallowed_message_type. A payload is judged by its table only after its kind and sender are
    // accepted, and that denial carries the path of the member at fault.
    const Case cases[] = {
        {"a go request", go, Role::controller, "forward"},
        {"a hello from the controller", hello, Role::controller, "forward"},
        {"a hello from the phone", hello, Role::phone, "forward"},
        {"a bare pong", R"({"type":"pong"})", Role::phone, "forward"},
        {"a registered extension command", extCommand("camera-rig", pan), Role::controller, "forward"},
        {"a registered extension state", extState("camera-rig", status), Role::phone, "forward"},

        {"empty", "", Role::controller, "non_canonical"},
        {"exactly the cap, not JSON", std::string(32768, ' '), Role::controller, "non_canonical"},
        {"past the cap, not JSON", std::string(32769, ' '), Role::controller, "frame_too_large"},
        {"an array", "[]", Role::controller, "not_object"},
        {"a string", R"("ping")", Role::controller, "not_object"},
        {"whitespace", R"({"type": "ping"})", Role::controller, "non_canonical"},
        {"keys out of order", R"({"type":"ping","sentAt":1})", Role::controller, "non_canonical"},

        {"a ping from the phone", R"({"type":"ping"})", Role::phone, "wrong_sender"},
        {"a pong from the controller", R"({"type":"pong"})", Role::controller, "wrong_sender"},
        {"no type", R"({"sentAt":1})", Role::controller, "disallowed_message_type"},
        {"a numeric type", R"({"type":1})", Role::controller, "disallowed_message_type"},
        {"no such frame", R"({"type":"frame"})", Role::controller, "disallowed_message_type"},
        {"a request over its frame's cap", longRequest, Role::controller, "frame_too_large"},
        {"an unknown command kind", R"({"command":{"kind":"fly"},"id":"cmd-1","type":"commandRequest"})",
         Role::controller, "policy_rejected: commandRequest.command.kind: unknown variant"},

        {"an extension state from the controller, unregistered", extState("fog", status), Role::controller,
         "wrong_sender"},
        {"an extension command from the phone", extCommand("camera-rig", pan), Role::phone, "wrong_sender"},
        {"an unregistered table", extCommand("fog", pan), Role::controller, "disallowed_message_type"},
        {"a kind not in the table", extCommand("camera-rig", R"({"kind":"rigTilt"})"), Role::controller,
         "disallowed_message_type"},
        {"a state kind as a command", extCommand("camera-rig", status), Role::controller, "disallowed_message_type"},
        {"a nearby-only variant", extCommand("camera-rig", R"({"kind":"rigFeed","on":true})"), Role::controller,
         "disallowed_message_type"},
        {"a numeric table",
         R"({"command":{"angle":1,"kind":"rigPan"},"id":"cmd-1","table":7,"type":"extCommandRequest"})",
         Role::controller, "disallowed_message_type"},
        {"a command that is no object", extCommand("camera-rig", "[]"), Role::controller, "disallowed_message_type"},
        {"a numeric kind", extCommand("camera-rig", R"({"kind":3})"), Role::controller, "disallowed_message_type"},
        {"an extension command over its variant's cap", extCommand("camera-rig", longPan), Role::controller,
         "frame_too_large"},
        {"a payload its table refuses", extCommand("camera-rig", R"({"angle":500,"kind":"rigPan"})"), Role::controller,
         "policy_rejected: extCommandRequest.payload.angle: out of range"},
    };
    for (const Case& c : cases) {
        // The table set is passed in with each call, so which extensions count as registered
        // depends on the caller.
        EXPECT_EQ(reasonOf(WireRelayPolicy::verdict(bytesOf(c.body), c.sender, testing::rigTableSet())), c.reason)
            << c.what;
    }
}

TEST(WireRelayPolicy, CoreVerdictKnowsNoExtensionFrames) {
    // The first test forwards this same frame from the phone when the table set is given, so the
    // denial below is due to the core verdict and not to the body.
    const std::string status = extState("camera-rig", R"({"angle":1,"kind":"rigStatus","presets":[]})");
    EXPECT_EQ(reasonOf(WireRelayPolicy::coreFrameVerdict(bytesOf(status), WireRole::phone)), "disallowed_message_type");
    // Compares the whole verdict rather than its reason text, since reasonOf would also say
    // \"forward\" for any other verdict that is not a Deny.
    EXPECT_EQ(WireRelayPolicy::coreFrameVerdict(bytesOf(R"({"type":"pong"})"), WireRole::phone),
              WireRelayPolicy::Verdict{WireRelayPolicy::Verdict::Forward{}});
}

}  // namespace
}  // namespace vesk
