/*
 * Checks the stored form of control groups, from raw bytes to the wording of the errors. The
 * document layer decodes bytes into groups or refuses them as a whole, and takes names and
 * identities as they come. The store under it moves bytes to and from one settings value without
 * looking inside them, which is why the bytes of "doc" are enough to test it. Trimming happens
 * when a connection is constructed, not while decoding.
 */
#include "ControllerCore/Groups/RemoteControlGroupConnection.hpp"
#include "ControllerCore/Groups/RemoteControlGroupDocument.hpp"
#include "ControllerCore/Groups/RemoteControlGroupError.hpp"
#include "ControllerCore/Groups/UserDefaultsRemoteControlGroupStore.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace vesk {
namespace {

// Valid as it stands, so a case that uses it fails because of the version or of the group beside
// it.
constexpr const char* kGroupA =
    R"({"id":"0B2C3D4E-5F60-4172-8394-A5B6C7D8E9F0","name":"Stage Left","createdAt":1.5,"updatedAt":2.25,)"
    R"("members":[{"stableDeviceID":"dev-1","lastKnownDisplayName":"Phone 1"}]})";

// Both arguments are pasted in as raw JSON, so a version can be 1.5 or a quoted string, and
// several groups are passed as one text joined by commas.
std::string groupDocumentWith(const std::string& groups, const std::string& version = "1") {
    return R"({"version":)" + version + R"(,"groups":[)" + groups + "]}";
}

TEST(RemoteControlGroupDocumentTests, DocumentsThatFailAreUnreadableAsAWhole) {
    // Placed behind the valid group A in its case: one bad group makes the document unreadable,
    // and A is not salvaged.
    const std::string missingUpdatedAt =
        R"({"id":"1B2C3D4E-5F60-4172-8394-A5B6C7D8E9F0","name":"B","createdAt":1,)"
        R"("members":[{"stableDeviceID":"d","lastKnownDisplayName":"D"}]})";
    // Some rows are less plain than others: 1e400 is well-formed JSON but beyond the largest
    // double, about 1.8e308, and in the UTF-8 row 0xC3 opens a two-byte sequence that 0x28 cannot
    // continue.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"version 2", groupDocumentWith(kGroupA, "2")},
        {"version 1.5", groupDocumentWith(kGroupA, "1.5")},
        {"version as text", groupDocumentWith(kGroupA, "\"1\"")},
        {"one group lacks updatedAt", groupDocumentWith(std::string(kGroupA) + "," + missingUpdatedAt)},
        {"id not a UUID", groupDocumentWith(R"({"id":"nope","name":"N","createdAt":1,"updatedAt":1,"members":[]})")},
        {"name not text", groupDocumentWith(R"({"id":"1B2C3D4E-5F60-4172-8394-A5B6C7D8E9F0","name":3,)"
                                            R"("createdAt":1,"updatedAt":1,"members":[]})")},
        {"date as text", groupDocumentWith(R"({"id":"1B2C3D4E-5F60-4172-8394-A5B6C7D8E9F0","name":"N",)"
                                           R"("createdAt":"1","updatedAt":1,"members":[]})")},
        {"member without name", groupDocumentWith(R"({"id":"1B2C3D4E-5F60-4172-8394-A5B6C7D8E9F0","name":"N",)"
                                                  R"("createdAt":1,"updatedAt":1,"members":[{"stableDeviceID":"d"}]})")},
        {"date beyond a double", groupDocumentWith(R"({"id":"1B2C3D4E-5F60-4172-8394-A5B6C7D8E9F0","name":"N",)"
                                                   R"("createdAt":1e400,"updatedAt":1,"members":[]})")},
        {"no groups", R"({"version":1})"},
        {"not JSON", "{\"version\":1,"},
        {"not an object", "[]"},
        {"ill-formed UTF-8", groupDocumentWith(R"({"id":"1B2C3D4E-5F60-4172-8394-A5B6C7D8E9F0","name":")"
                                               "\xC3\x28"
                                               R"(","createdAt":1,"updatedAt":1,"members":[]})")},
    };
    for (const auto& [label, text] : cases) {
        SCOPED_TRACE(label);
        EXPECT_FALSE(RemoteControlGroupDocument::decode(bytesOf(text)));
    }
}

TEST(RemoteControlGroupDocumentTests, GroupsAreTakenAsStoredAndExtraKeysVanishOnTheNextWrite) {
    // Has a lower-case ID, a negative date, padded and empty identities, and unknown keys at all
    // three levels. Decoding applies none of the rules for names and identities that edits apply.
    const std::string stored =
        R"({"extra":true,"version":1,"groups":[{"members":[{"stableDeviceID":"  d1 ","lastKnownDisplayName":"A","x":1},)"
        R"({"stableDeviceID":"","lastKnownDisplayName":"B"}],"updatedAt":0.1,"createdAt":-3,)"
        R"("id":"0b2c3d4e-5f60-4172-8394-a5b6c7d8e9f0","name":" spaced ","note":"ignored"}]})";
    const auto document = RemoteControlGroupDocument::decode(bytesOf(stored));
    ASSERT_TRUE(document);
    ASSERT_EQ(document->groups.size(), 1u);
    const auto& group = document->groups[0];
    EXPECT_EQ(group.name, " spaced ");
    EXPECT_EQ(group.createdAt, -3.0);
    EXPECT_EQ(group.updatedAt, 0.1);
    ASSERT_EQ(group.members.size(), 2u);
    EXPECT_EQ(group.members[0].stableDeviceID, "  d1 ");
    EXPECT_EQ(group.members[1].stableDeviceID, "");

    // Compared as parsed JSON, so the order of keys plays no part. The write puts the ID in upper
    // case, though it was read in lower case.
    const auto written = nlohmann::json::parse(textOf(document->encoded()));
    EXPECT_EQ(written, nlohmann::json::parse(
                           R"({"version":1,"groups":[{"id":"0B2C3D4E-5F60-4172-8394-A5B6C7D8E9F0","name":" spaced ",)"
                           R"("createdAt":-3,"updatedAt":0.1,"members":[{"stableDeviceID":"  d1 ",)"
                           R"("lastKnownDisplayName":"A"},{"stableDeviceID":"","lastKnownDisplayName":"B"}]}]})"));
    EXPECT_EQ(RemoteControlGroupDocument::decode(document->encoded()), document);
}

TEST(RemoteControlGroupDocumentTests, DatesSurviveAWriteAndAReadToTheLastBit) {
    RemoteControlGroupDocument document;
    for (double date : {0.0, 1.0 / 3.0, 787654321.123456789, -1e-300, 1.7976931348623157e308}) {
        // nextafter gives the neighbouring double in the direction of 1.0; for 0.0 that is the
        // smallest subnormal, about 4.9e-324. Written with too few digits, a date and its
        // neighbour could come back as the same number.
        document.groups.push_back({Uuid::random(), "g", date, std::nextafter(date, 1.0), {{"d", "D"}}});
    }
    const auto decoded = RemoteControlGroupDocument::decode(document.encoded());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, document);
}

// The identity is trimmed on construction, and a blank one becomes no identity at all, so white
// space cannot pass for a device. The display name keeps its spaces.
TEST(RemoteControlGroupValueTests, ConnectionsTrimTheirStableIdentityOnly) {
    const RemoteControlGroupConnection blank("c", std::string(" \n "), " Phone ", true,
                                             RemoteControlGroupTransport::relay);
    EXPECT_FALSE(blank.stableDeviceID);
    EXPECT_EQ(blank.displayName, " Phone ");
    const RemoteControlGroupConnection padded("c", std::string(" A1 "), "Phone", false,
                                              RemoteControlGroupTransport::localNetwork);
    EXPECT_EQ(padded.stableDeviceID, "A1");
    // A no-break space and an ideographic space are white space too.
    EXPECT_EQ(RemoteControlGroupConnection("c", std::string("\u00A0A1\u3000"), "", false,
                                           RemoteControlGroupTransport::relay)
                  .stableDeviceID,
              "A1");
}

// The wording is pinned exactly. The 48 in the length sentence has to agree with the limit that
// name validation enforces.
TEST(RemoteControlGroupValueTests, ErrorSentences) {
    EXPECT_EQ(RemoteControlGroupError::missingStableIdentity("Phone 2").errorDescription(),
              "Waiting for device identity: Phone 2.");
    EXPECT_EQ(RemoteControlGroupError::emptyName().errorDescription(), "Enter a Control Group name.");
    EXPECT_EQ(RemoteControlGroupError::nameTooLong().errorDescription(),
              "Control Group names can be at most 48 characters.");
    EXPECT_EQ(RemoteControlGroupError::duplicateName().errorDescription(),
              "A Control Group with that name already exists.");
    EXPECT_EQ(RemoteControlGroupError::emptyMembership().errorDescription(),
              "Select at least one device before saving a Control Group.");
    EXPECT_EQ(RemoteControlGroupError::groupNotFound().errorDescription(),
              "That Control Group is no longer available.");
    EXPECT_EQ(RemoteControlGroupError::unreadableStoreRequiresDeletion().errorDescription(),
              "Delete unreadable Control Groups before changing saved groups.");
    EXPECT_NE(RemoteControlGroupError::missingStableIdentity("A"), RemoteControlGroupError::missingStableIdentity("B"));
}

// The key is written out here instead of taken from the constant: after a change of key, groups
// already saved would no longer be found, and this test would fail.
TEST(UserDefaultsRemoteControlGroupStoreTests, TheDocumentIsADataValueUnderTheFixedKey) {
    auto defaults = std::make_shared<InMemoryUserDefaults>();
    UserDefaultsRemoteControlGroupStore store(defaults);
    // The outer layer tells whether loading worked, the inner one whether anything is stored.
    // Having nothing stored is a success.
    EXPECT_EQ(*store.loadData(), std::nullopt);

    ASSERT_TRUE(defaults->set("com.trellimond.veskplayer-remote.saved-control-groups", UserDefaultsValue::text("{}")));
    EXPECT_EQ(*store.loadData(), std::nullopt);  // not a data value: as if nothing were stored

    ASSERT_TRUE(store.saveData(bytesOf("doc")));
    EXPECT_EQ(defaults->data("com.trellimond.veskplayer-remote.saved-control-groups"), bytesOf("doc"));
    EXPECT_EQ(*store.loadData(), bytesOf("doc"));
    ASSERT_TRUE(store.removeData());
    EXPECT_FALSE(*defaults->value("com.trellimond.veskplayer-remote.saved-control-groups"));
}

// Unreadable settings are not treated as empty: loading and saving both fail. Removing is the way
// out; it sets the settings document aside, and a load then succeeds with nothing stored.
TEST(UserDefaultsRemoteControlGroupStoreTests, UnreadableDefaultsFailToLoadAndRemovingSetsThemAside) {
    std::shared_ptr<InMemoryUserDefaults> defaults = InMemoryUserDefaults::makeUnreadable("broken");
    UserDefaultsRemoteControlGroupStore store(defaults);
    EXPECT_FALSE(store.loadData());
    EXPECT_FALSE(store.saveData(bytesOf("doc")));
    ASSERT_TRUE(store.removeData());
    EXPECT_EQ(defaults->discardedDocumentCount(), 1u);
    EXPECT_EQ(*store.loadData(), std::nullopt);
}

}  // namespace
}  // namespace vesk
