/*
 * Pins the JSON exchanged with the relay: the claim request and its answer, the messages the
 * controller encodes and the messages it decodes. Outgoing text is compared as exact strings, so
 * key order and escaping count, while incoming text is compared as decoded values, with nullopt
 * standing for a refusal. The tests mostly walk a local table of cases and print the start of the
 * input that failed. The phone list of "connected" is read more leniently than the other fields
 * and has a test of its own.
 */
#include "ControllerCore/Relay/RelayClaim.hpp"
#include "ControllerCore/Relay/RelayClientMessage.hpp"
#include "ControllerCore/Relay/RelayServerMessage.hpp"
#include "support/WireExtensionSamples.hpp"
#include "support/WireJSONFromText.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vesk {
namespace {

using Server = RelayServerMessage;
using Client = RelayClientMessage;

TEST(RelayClaim, RequestBodyIsTheProtocolVersionWithoutWhitespace) {
    EXPECT_EQ(textOf(RelayClaim::requestBody()), R"({"protocolVersion":1})");
}

// The answer must be one JSON object with all three fields as strings: a twelve-character
// upper-case code without hyphens, a peer id of 1 to 128 bytes and a token that is not empty. Key
// order and unknown keys do not matter.
TEST(RelayClaim, AnswerNeedsCanonicalCodeAndBoundedPeerAndToken) {
    const std::string peer128(128, 'p');
    const std::string peer129(129, 'p');
    // A token of 4096 characters is still accepted, so the limit of 128 applies to the peer id and
    // not to the token.
    const std::string longToken(4096, 't');
    struct Case {
        std::string body;
        std::optional<RelayClaim> expected;
    };
    // A number in place of a string is refused rather than converted, and so is text after the
    // closing brace. Empty input and bytes that are not UTF-8 must give nullopt too, so a caller
    // needs no exception handling for a garbled answer.
    const Case cases[] = {
        {R"({"code":"0123456789AB","peerId":"C1","token":"tok/en"})", RelayClaim{"0123456789AB", "C1", "tok/en"}},
        {R"({"token":"t","extra":[1,2],"peerId":"C1","code":"0123456789AB"})", RelayClaim{"0123456789AB", "C1", "t"}},
        {R"({"code":"0123456789AB","peerId":")" + peer128 + R"(","token":")" + longToken + R"("})",
         RelayClaim{"0123456789AB", peer128, longToken}},
        {R"({"code":"0123456789AB","peerId":")" + peer129 + R"(","token":"t"})", std::nullopt},
        {R"({"code":"0123-4567-89AB","peerId":"C1","token":"t"})", std::nullopt},
        {R"({"code":"0123456789ab","peerId":"C1","token":"t"})", std::nullopt},
        {R"({"code":"0123456789AB","peerId":"C1","token":""})", std::nullopt},
        {R"({"code":"0123456789AB","peerId":"","token":"t"})", std::nullopt},
        {R"({"code":"0123456789AB","token":"t"})", std::nullopt},
        {R"({"code":"0123456789AB","peerId":"C1"})", std::nullopt},
        {R"({"code":81985529216486895,"peerId":"C1","token":"t"})", std::nullopt},
        {R"({"code":"0123456789AB","peerId":7,"token":"t"})", std::nullopt},
        {R"({"code":"0123456789AB","peerId":"C1","token":null})", std::nullopt},
        {R"({})", std::nullopt},
        {R"([{"code":"0123456789AB","peerId":"C1","token":"t"}])", std::nullopt},
        {R"("0123456789AB")", std::nullopt},
        {R"({"code":"0123456789AB","peerId":"C1","token":"t"} trailing)", std::nullopt},
        {R"({"error":"busy"})", std::nullopt},
        {"", std::nullopt},
        {"\xFF\xFE", std::nullopt},
    };
    for (const Case& c : cases) {
        // The failure text is cut because one body holds a token of 4096 characters.
        EXPECT_EQ(RelayClaim::fromJSON(bytesOf(c.body)), c.expected) << c.body.substr(0, 80);
    }
}

// The expected texts hold their keys in alphabetical order without whitespace, as in "message",
// "to", "type". An encoder that kept insertion order would fail here although its JSON meant the
// same.
TEST(RelayClientMessage, EveryCaseEncodesByteExactly) {
    struct Case {
        Client message;
        std::string text;
    };
    const Case cases[] = {
        {Client::Approve{"P1"}, R"({"peerId":"P1","type":"approve"})"},
        {Client::Reject{"P2"}, R"({"peerId":"P2","type":"reject"})"},
        {Client::Release{"P3"}, R"({"peerId":"P3","type":"release"})"},
        {Client::Relay{"P1", R"({"a":"b/c"})"}, R"({"message":"{\"a\":\"b/c\"}","to":"P1","type":"relay"})"},
        {Client::Relay{"P1", ""}, R"({"message":"","to":"P1","type":"relay"})"},
        {Client::Relay{"P/1", "line\nbreak\ttab\x01\\ caf\xC3\xA9"},
         R"({"message":"line\nbreak\ttab\u0001\\ caf)"
         "\xC3\xA9"
         R"(","to":"P/1","type":"relay"})"},
        {Client::End{}, R"({"type":"end"})"},
        {Client::Leave{}, R"({"type":"leave"})"},
        {Client::Heartbeat{}, R"({"type":"heartbeat"})"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.message.encodedText(), c.text);
    // Bytes that are not UTF-8 cannot make the encoder fail.
    EXPECT_EQ(Client(Client::Approve{"P\xFF"}).encodedText(), "{\"peerId\":\"P\xEF\xBF\xBD\",\"type\":\"approve\"}");
}

TEST(RelayClientMessage, RelayFrameCarriesTheCanonicalBodyOrTheCodecError) {
    const auto ping = Client::relayFrameV1("P1", WireFrame{WireFrame::Ping{}});
    ASSERT_TRUE(ping.has_value());
    EXPECT_EQ(*ping, Client(Client::Relay{"P1", R"({"type":"ping"})"}));
    // The frame travels as a JSON string inside the relay message, so its quotes are escaped once
    // more here, while the message field itself holds the plain frame text.
    EXPECT_EQ(ping->encodedText(), R"({"message":"{\"type\":\"ping\"}","to":"P1","type":"relay"})");

    const auto pan = WireExtensionCommand::fromJSON(wireJSONFromText(R"({"kind": "rigPan", "angle": -45})"));
    ASSERT_TRUE(pan.has_value());
    const WireFrame extension{WireFrame::ExtCommandRequest{{testing::rigTableName, "cmd-1", *pan}}};
    const auto withTables = Client::relayFrame("P2", extension, testing::rigTableSet());
    ASSERT_TRUE(withTables.has_value());
    const auto& relay = std::get<Client::Relay>(withTables->value);
    EXPECT_EQ(relay.to, "P2");
    // The expected body comes from the codec itself. This pins that the relay message wraps
    // exactly what the codec produces, without repeating the extension's format here.
    const auto body = WireCodec::encodeWithTables(extension, testing::rigTableSet());
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(relay.message, textOf(*body));

    // The base protocol alone does not know the table: the codec's refusal comes back unchanged.
    const auto v1 = Client::relayFrameV1("P2", extension);
    ASSERT_FALSE(v1.has_value());
    // The refusal is provoked a second time directly at the codec, so the two errors can be
    // compared without naming one.
    const auto direct = WireCodec::encode(extension);
    ASSERT_FALSE(direct.has_value());
    EXPECT_EQ(v1.error(), direct.error());
}

// Type names are matched as the relay spells them, some in camel case and some with underscores.
// Whitespace and unknown keys are tolerated. A seat flag counts only as a real boolean: "yes" and
// 1 both read as false, and the seat is kept.
TEST(RelayServerMessage, EveryTypeDecodes) {
    std::string accented64;
    for (int i = 0; i < 64; ++i) accented64 += "\xC3\xA9";
    struct Case {
        std::string text;
        Server expected;
    };
    const Case cases[] = {
        {R"({"type":"connected","peerId":"C1"})", Server::Connected{"C1", {}}},
        {R"({"type":"connected","peerId":"C1","phones":[{"peerId":"P1","approved":true,"connected":true},)"
         R"({"peerId":"P2","approved":"yes","connected":1}]})",
         Server::Connected{"C1", {{"P1", true, true}, {"P2", false, false}}}},
        {R"({"type":"joinRequested","peerId":"P2"})", Server::JoinRequested{"P2"}},
        {R"({"type":"phoneConnected","peerId":"P2"})", Server::PhoneConnected{"P2"}},
        {R"({"type":"phoneDisconnected","peerId":"P2"})", Server::PhoneDisconnected{"P2"}},
        {R"({"type":"relay","from":"P3","message":"{\"type\":\"pong\"}"})", Server::Relay{"P3", R"({"type":"pong"})"}},
        {R"({"type":"relay","from":"P3","message":""})", Server::Relay{"P3", ""}},
        {R"({"type":"recipient_offline","peerId":"P4"})", Server::RecipientOffline{"P4"}},
        {R"({"type":"phoneLeft","peerId":"P5"})", Server::PhoneLeft{"P5"}},
        {R"({"type":"rate_limited"})", Server::RateLimited{}},
        {R"({"type":"heartbeatAck","extra":1})", Server::HeartbeatAck{}},
        {R"({ "type" : "ended" })", Server::Ended{}},
        {"{\"type\":\"joinRequested\",\"peerId\":\"" + std::string(128, 'x') + "\"}",
         Server::JoinRequested{std::string(128, 'x')}},
        // 128 bytes: 64 two-byte characters.
        {"{\"type\":\"phoneLeft\",\"peerId\":\"" + accented64 + "\"}", Server::PhoneLeft{accented64}},
    };
    for (const Case& c : cases) {
        // The expected value is wrapped in an optional so that a refusal shows up as a failed
        // comparison, with no need to dereference an empty result.
        EXPECT_EQ(Server::fromText(c.text), std::optional<Server>(c.expected)) << c.text.substr(0, 100);
    }
}

TEST(RelayServerMessage, MalformedMessagesGiveNothing) {
    // Near misses matter most here: "joinrequested" differs only in case, and "rateLimited" is not
    // the relay's spelling. A relay message without text is refused, although one with empty text
    // decodes. The last case ends its peer id in half of a two-byte character.
    const std::string cases[] = {
        R"({"type":"joinRequested","peerId":""})",
        "{\"type\":\"joinRequested\",\"peerId\":\"" + std::string(129, 'x') + "\"}",
        R"({"type":"joinRequested"})",
        R"({"type":"joinRequested","peerId":7})",
        R"({"type":"joinrequested","peerId":"P2"})",
        R"({"type":"recipientOffline","peerId":"P2"})",
        R"({"type":"rateLimited"})",
        R"({"type":"relay","from":"P3"})",
        R"({"type":"relay","from":"P3","message":5})",
        R"({"type":"relay","message":"x"})",
        R"({"type":"connected","phones":[]})",
        R"({"type":"phoneLeft","peerId":null})",
        R"({"type":7})",
        R"({"peerId":"P1"})",
        R"({})",
        R"([{"type":"ended"}])",
        R"("ended")",
        "ended",
        "",
        R"({"type":"ended"} {"type":"ended"})",
        "{\"type\":\"phoneLeft\",\"peerId\":\"\xC3\"}",
    };
    for (const std::string& text : cases) EXPECT_EQ(Server::fromText(text), std::nullopt) << text.substr(0, 100);
}

// The seats of "connected" are authoritative, so one bad element must not
// wipe out the phones listed beside it.
TEST(RelayServerMessage, BadSeatElementsAreDroppedAlone) {
    const std::string longPeer(129, 'p');
    struct Case {
        std::string phones;
        std::vector<RelaySeat> seats;
    };
    // A seat is dropped if it is no object or if its peer id is missing, empty, not a string or
    // 129 bytes long; missing flags read as false. If "phones" is not an array, the message still
    // decodes, with no seats.
    const Case cases[] = {
        {R"([{"peerId":"P1","approved":true},{"approved":true}])", {{"P1", true, false}}},
        {R"([{"peerId":"P1"},7])", {{"P1", false, false}}},
        {R"([null,"P0",{"peerId":"P1","connected":true},[],{"peerId":""},{"peerId":3}])", {{"P1", false, true}}},
        {R"([{"peerId":")" + longPeer + R"("},{"peerId":"P2","approved":true,"connected":true}])",
         {{"P2", true, true}}},
        {R"({"peerId":"P1"})", {}},
        {R"("P1")", {}},
        {R"([])", {}},
    };
    for (const Case& c : cases) {
        // The phones text is spliced in unquoted, so a case can put any JSON value there, not just
        // an array.
        const auto message = Server::fromText(R"({"type":"connected","peerId":"C1","phones":)" + c.phones + "}");
        EXPECT_EQ(message, std::optional<Server>(Server::Connected{"C1", c.seats})) << c.phones;
    }
}

}  // namespace
}  // namespace vesk
