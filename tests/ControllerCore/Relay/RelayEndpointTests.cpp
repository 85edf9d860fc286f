/*
 * Checks how a relay's base address becomes the claim and socket URLs, when that address may be
 * used at all, and how room codes are recognised and shown. The URLs are derived from the base
 * text, and a base that may not be used comes with a reason for the user. The shared standard
 * endpoint must be one object even when two threads ask for it first. A room code is put into
 * groups for display only if it is in canonical form.
 */
#include "ControllerCore/Relay/RelayEndpoint.hpp"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include <atomic>
#include <string>
#include <thread>

namespace vesk {
namespace {

TEST(RelayEndpoint, ClaimAndSocketURLsKeepHostPortAndBasePath) {
    struct Case {
        const char* base;
        const char* claim;
        const char* socket;
    };
    // The base path is kept with a single slash before the added part, so /api and /api/ both lead
    // to /api/claim. An "HTTP" base shows in lower case in the claim URL because QUrl normalises
    // the scheme.
    const Case cases[] = {
        {"https://relay.example", "https://relay.example/claim", "wss://relay.example/room?code=0123456789AB"},
        {"https://relay.example/", "https://relay.example/claim", "wss://relay.example/room?code=0123456789AB"},
        {"https://relay.example/api", "https://relay.example/api/claim",
         "wss://relay.example/api/room?code=0123456789AB"},
        // The base's query is dropped from the socket URL only.
        {"https://relay.example/api/?x=1", "https://relay.example/api/claim?x=1",
         "wss://relay.example/api/room?code=0123456789AB"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/claim", "ws://127.0.0.1:8080/room?code=0123456789AB"},
        {"http://[::1]:9/", "http://[::1]:9/claim", "ws://[::1]:9/room?code=0123456789AB"},
        // The socket scheme is "ws" only for a base written exactly "http".
        {"HTTP://127.0.0.1:8080", "http://127.0.0.1:8080/claim", "wss://127.0.0.1:8080/room?code=0123456789AB"},
        {"wss://relay.example:4443", "wss://relay.example:4443/claim", "wss://relay.example:4443/room?code=0123456789AB"},
    };
    for (const Case& c : cases) {
        const RelayEndpoint endpoint(c.base);
        EXPECT_EQ(endpoint.claimURL().toString().toStdString(), c.claim) << c.base;
        EXPECT_EQ(endpoint.socketURL("0123456789AB").toString().toStdString(), c.socket) << c.base;
    }
}

TEST(RelayEndpoint, SocketQueryIsTheCodeAlonePercentEncoded) {
    // The code=old in the base must not survive. The new code contains & and =, which unencoded
    // would split it into two items, code as "a b" and c as "d".
    const QUrl url = RelayEndpoint("https://relay.example/?code=old&x=1").socketURL("a b&c=d");
    const QUrlQuery query(url);
    ASSERT_EQ(query.queryItems().size(), 1);
    EXPECT_EQ(query.queryItemValue("code", QUrl::FullyDecoded).toStdString(), "a b&c=d");
}

TEST(RelayEndpoint, AvailabilityNeedsAHostOutsideInvalidAndHttpsOffLoopback) {
    struct Case {
        const char* base;
        bool available;
    };
    const Case cases[] = {
        {"https://relay.example", true},
        {"https://INVALID", false},
        {"https://relay.invalid", false},
        {"https://Relay.Invalid/", false},
        {"https://invalid.example", true},
        {"https://invalidhost", true},
        {"wss://relay.example", true},
        {"file:///tmp/relay", false},
        {"https://", false},
        // Plain http would carry the bearer token in the clear: loopback addresses only.
        {"http://relay.example", false},
        {"ws://relay.example", false},
        {"http://localhost:8080", false},
        {"http://10.0.0.1", false},
        {"http://127.0.0.1:8080", true},
        {"http://127.200.3.4", true},
        {"ws://127.0.0.1", true},
        {"http://[::1]:8080", true},
        {"http://[::2]:8080", false},
        {"ftp://relay.example", false},
    };
    for (const Case& c : cases) {
        const RelayEndpoint endpoint(c.base);
        EXPECT_EQ(endpoint.isAvailable(), c.available) << c.base;
        // A reason is given exactly when the endpoint is unavailable.
        EXPECT_EQ(endpoint.unavailableReason().has_value(), !c.available) << c.base;
    }
    // One example for each of three reasons: no encryption off loopback, a host under "invalid",
    // and no host at all.
    EXPECT_EQ(RelayEndpoint("http://relay.example").unavailableReason(),
              "The relay address must use https: plain http is accepted only on this computer.");
    EXPECT_EQ(RelayEndpoint("https://relay.invalid").unavailableReason(), "The relay is switched off in this build.");
    EXPECT_EQ(RelayEndpoint("file:///tmp/relay").unavailableReason(), "The relay address has no host.");
}

TEST(RelayEndpoint, EqualityIsByBaseURL) {
    EXPECT_EQ(RelayEndpoint("https://a.example"), RelayEndpoint("https://a.example"));
    EXPECT_NE(RelayEndpoint("https://a.example"), RelayEndpoint("https://b.example"));
}

TEST(RelayEndpoint, StandardIsMadeOnceForConcurrentFirstReaders) {
    std::atomic<const RelayEndpoint*> first{nullptr};
    std::atomic<const RelayEndpoint*> second{nullptr};
    std::thread a([&] { first = &RelayEndpoint::standard(); });
    std::thread b([&] { second = &RelayEndpoint::standard(); });
    // Both threads have to finish before the pointers are read, or one might still be null.
    a.join();
    b.join();
    EXPECT_EQ(first.load(), second.load());
    EXPECT_EQ(first.load(), &RelayEndpoint::standard());
    // The built-in address itself is not compared; the claim URL just has to have a scheme.
    EXPECT_FALSE(RelayEndpoint::standard().claimURL().isRelative());
}

TEST(RelayRoomCode, CanonicalFormIsTwelveUpperCaseHexDigits) {
    struct Case {
        // This is a std::string and not a char pointer so that a case can contain a null byte; the
        // last row passes its length, 12, to keep it.
        std::string text;
        bool canonical;
        std::string display;
    };
    // Only a canonical code is grouped in fours; other text comes back unchanged, including a code
    // that already has its dashes. Lower-case digits, a trailing space and a length of 11 or 13
    // are all refused. The accent adds two bytes, so that row is 14 bytes long.
    const Case cases[] = {
        {"0123456789AB", true, "0123-4567-89AB"},
        {"FFFFFFFFFFFF", true, "FFFF-FFFF-FFFF"},
        {"0123456789ab", false, "0123456789ab"},
        {"0123-4567-89AB", false, "0123-4567-89AB"},
        {"", false, ""},
        {"0123456789A", false, "0123456789A"},
        {"0123456789ABC", false, "0123456789ABC"},
        {"G00000000000", false, "G00000000000"},
        {"abc", false, "abc"},
        {"0123456789A ", false, "0123456789A "},
        // Twelve user-perceived characters, the last one B with a combining accent.
        {"0123456789AB\xCC\x81", false, "0123456789AB\xCC\x81"},
        {std::string("0123456789A\0", 12), false, std::string("0123456789A\0", 12)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RelayRoomCode::isCanonical(c.text), c.canonical) << c.text;
        EXPECT_EQ(RelayRoomCode::displayText(c.text), c.display) << c.text;
    }
}

}  // namespace
}  // namespace vesk
