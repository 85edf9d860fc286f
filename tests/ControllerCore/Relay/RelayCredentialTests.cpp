/*
 * Checks the JSON form of a relay credential and the two stores that keep one. A credential has
 * three required texts and three optional fields, and must come back equal after a round trip. The
 * keychain store writes that JSON under one entry of a trust storage, here an in-memory one that
 * can be told to fail. Its plain calls hide failures, while the checked calls return them with a
 * reason.
 */
#include "ControllerCore/Relay/RelayCredentialStore.hpp"

#include "OperatorTrust/InMemoryTrustStorage.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;

// 2001-01-01 plus 800,000,000.5 s.
const RelayCredential::Date sampleDate = RelayCredential::Date(978307200s + 800000000s + 500ms);

// All the optional fields are set. JSON dates count seconds from 2001-01-01, so sampleDate is
// written as 800000000.5 and the time one hour later as 800003600.5.
RelayCredential fullCredential() {
    return {"K7Q2M9", "controller-peer-1", "bearer-secret", sampleDate, true, sampleDate + 1h};
}

TEST(RelayCredential, JSONWritesOnlyWhatIsPresentAndReadsItBack) {
    const RelayCredential bare{"K7Q2M9", "peer", "token", std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(textOf(bare.toJSON()), R"({"code":"K7Q2M9","peerId":"peer","token":"token"})");
    EXPECT_EQ(RelayCredential::fromJSON(bare.toJSON()), bare);

    const RelayCredential full = fullCredential();
    // The comparison is with the exact text, so it also fixes the alphabetical order of the keys
    // and the absence of spaces.
    EXPECT_EQ(textOf(full.toJSON()),
              R"({"code":"K7Q2M9","createdAt":800000000.5,"endRequested":true,"lastActivityAt":800003600.5,)"
              R"("peerId":"controller-peer-1","token":"bearer-secret"})");
    EXPECT_EQ(RelayCredential::fromJSON(full.toJSON()), full);

    // Keys may come in any order; unknown keys are ignored and null counts as absent.
    const auto reordered = RelayCredential::fromJSON(
        bytesOf(R"({"token":"t","extra":[1],"peerId":"p","createdAt":0,"code":"c","lastActivityAt":null})"));
    ASSERT_TRUE(reordered);
    EXPECT_EQ(reordered->createdAt, RelayCredential::Date(978307200s));
    EXPECT_FALSE(reordered->lastActivityAt);
}

TEST(RelayCredential, DecodingErrorsNameTheFieldNeverTheValue) {
    struct Case {
        const char* json;
        const char* reason;
    };
    // The reason gives the key but not what was found there, such as the 7 in place of a token. A
    // Boolean has to be true or false, so 1 is refused, and 1e300 is a number but too large for a
    // date.
    const Case cases[] = {
        {R"({"code":"c","peerId":"p"})", "missing \"token\""},
        {R"({"code":"c","peerId":"p","token":7})", "\"token\" is not text"},
        {R"({"code":"c","peerId":"p","token":"t","createdAt":"yesterday"})", "\"createdAt\" is not a date"},
        {R"({"code":"c","peerId":"p","token":"t","createdAt":1e300})", "\"createdAt\" is out of range"},
        {R"({"code":"c","peerId":"p","token":"t","endRequested":1})", "\"endRequested\" is not a Boolean"},
        {R"(["code"])", "not an object"},
        {R"({"code":"c",)", "not JSON"},
    };
    for (const Case& c : cases) {
        const auto decoded = RelayCredential::fromJSON(bytesOf(c.json));
        ASSERT_FALSE(decoded) << c.json;
        EXPECT_EQ(decoded.error(), c.reason);
    }
}

TEST(KeychainRelayCredentialStore, PlainCallsSwallowErrorsCheckedCallsReportThem) {
    auto storage = std::make_shared<InMemoryTrustStorage>();
    KeychainRelayCredentialStore store(storage, "room-claim");
    EXPECT_FALSE(store.load());
    // An entry that does not exist is a success holding nullopt, not an error.
    EXPECT_EQ(store.loadChecked().value(), std::nullopt);

    store.save(fullCredential());
    EXPECT_EQ(store.load(), fullCredential());

    // The flag makes a single write fail, which is why it is set again before saveChecked and why
    // the save after that succeeds. A failed write leaves the earlier credential in place.
    storage->setFailNextWrite(true);
    RelayCredential changed = fullCredential();
    changed.endRequested.reset();
    store.save(changed);
    EXPECT_EQ(store.load(), fullCredential());
    storage->setFailNextWrite(true);
    const auto failed = store.saveChecked(changed);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(std::holds_alternative<RelayCredentialStoreError::Storage>(failed.error().reason));
    ASSERT_TRUE(store.saveChecked(changed));
    EXPECT_EQ(textOf(storage->snapshot().at("room-claim")).find("endRequested"), std::string_view::npos);

    // This goes round the store to plant an entry without a token. load() then looks the same as
    // for a missing entry; only loadChecked() tells them apart.
    ASSERT_TRUE(storage->write(bytesOf(R"({"code":"c","peerId":"p"})"), "room-claim"));
    EXPECT_FALSE(store.load());
    const auto undecodable = store.loadChecked();
    ASSERT_FALSE(undecodable);
    EXPECT_EQ(undecodable.error().description(), "decoding(missing \"token\")");

    store.clear();
    EXPECT_EQ(storage->snapshot().count("room-claim"), 0u);
    // Clearing an entry that is already gone must pass quietly.
    store.clear();
}

TEST(InMemoryRelayCredentialStore, CountsSavesAndClears) {
    InMemoryRelayCredentialStore store;
    store.save(fullCredential());
    ASSERT_TRUE(store.saveChecked(fullCredential()));
    store.clear();
    // save and saveChecked both add to the same count.
    EXPECT_EQ(store.saves(), 2);
    EXPECT_EQ(store.clears(), 1);
    EXPECT_FALSE(store.load());
}

}  // namespace
}  // namespace vesk
