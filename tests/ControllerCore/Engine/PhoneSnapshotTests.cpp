#include "ControllerCore/Engine/CommandLedger.hpp"
#include "ControllerCore/Engine/PhoneSnapshot.hpp"
#include "ControllerCore/Engine/PhoneSnapshotList.hpp"
#include "support/WireCommandSamples.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

PhoneSnapshot named(PhoneID id, std::optional<std::string> stateName, std::optional<std::string> rememberedName = {},
                    std::optional<std::string> helloName = {}, std::optional<std::string> advertisedName = {}) {
    std::optional<WireState> state;
    if (stateName) {
        state = WireState{};
        state->deviceName = *stateName;
    }
    std::optional<WireHello> hello;
    if (helloName) {
        hello = WireHello{};
        hello->deviceName = *helloName;
    }
    PhoneSnapshot snapshot = PhoneSnapshot::make(std::move(id), {PhoneLinkStatus::Connected{}}, hello, state,
                                                 std::nullopt, advertisedName, std::nullopt, false, {});
    snapshot.lastStateName = std::move(rememberedName);
    return snapshot;
}

PhoneID lan(std::string value) {
    return {PhoneID::Route::lan, std::move(value)};
}
PhoneID relay(std::string value) {
    return {PhoneID::Route::relay, std::move(value)};
}

TEST(PhoneSnapshot, MadeWithTheLanValueAsDeviceID) {
    const PhoneSnapshot nearby = named(lan("dev-1"), std::nullopt);
    EXPECT_EQ(nearby.physicalDeviceID, "dev-1");
    EXPECT_FALSE(nearby.extState);
    EXPECT_TRUE(nearby.recentCueCommands.empty());
    EXPECT_FALSE(nearby.lastStateName);
    EXPECT_FALSE(nearby.isInRemoteMode);
    EXPECT_FALSE(named(relay("peer"), std::nullopt).physicalDeviceID);
    EXPECT_FALSE(nearby.latestCommand());
}

TEST(PhoneSnapshot, DisplayNameIsTheFirstNonBlankName) {
    struct Case {
        const char* name;
        PhoneSnapshot snapshot;
        const char* expected;
    };
    const Case cases[] = {
        {"state first", named(lan("a"), "  Stage Left \n", "Old", "Hello", "Advert"), "Stage Left"},
        {"blank state, remembered", named(lan("a"), " \t", "Old Name", "Hello"), "Old Name"},
        {"hello", named(lan("a"), std::nullopt, "\n", "Hello"), "Hello"},
        {"advertised", named(lan("a"), "", std::nullopt, "", " Advert\u00A0"), "Advert"},
        {"nothing on lan", named(lan("a"), std::nullopt), "VeskPlayer"},
        {"nothing on relay", named(relay("ab-12cd"), " "), "Relay device 12CD"},
        {"relay id without letters", named(relay("--"), std::nullopt), "Relay device "},
        {"inner spaces kept", named(lan("a"), "Phone  2"), "Phone  2"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.snapshot.displayName(), c.expected) << c.name;
}

TEST(PhoneSnapshot, RosterNamesTagNamesShownMoreThanOnce) {
    PhoneSnapshot relayTwin = named(relay("peer-9"), std::nullopt, std::nullopt, "Caf\xC3\xA9");
    relayTwin.physicalDeviceID = "device-77ab";
    const std::vector<PhoneSnapshot> all{
        named(lan("uuid-00aa"), std::nullopt),
        named(lan("uuid-00bb"), std::nullopt),
        named(lan("x-1"), "CAFE"),
        relayTwin,
        named(lan("solo"), "Only One"),
        named(lan("--"), "Only One "),
    };
    const std::vector<std::string> expected{
        "VeskPlayer \u00B7 00AA",
        "VeskPlayer \u00B7 00BB",
        "CAFE \u00B7 X1",
        "Caf\xC3\xA9 \u00B7 77AB",
        "Only One \u00B7 SOLO",
        "Only One",  // its id has no letters or digits to tag it with
    };
    EXPECT_EQ(PhoneSnapshot::rosterNames(all), expected);
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].rosterName(all), expected[i]) << i;
    // A snapshot not in the list counts only the others.
    EXPECT_EQ(named(lan("new-1"), "Fresh").rosterName(all), "Fresh");
    EXPECT_EQ(named(lan("new-1"), "cafe").rosterName(all), "cafe \u00B7 NEW1");

    // A press names some of the phones at once, each as it is named alone.
    const PhoneSnapshotList list = PhoneSnapshotList::of(all);
    const PhoneSnapshot fresh = named(lan("new-1"), "Fresh");
    const PhoneSnapshot cafe = named(lan("new-1"), "cafe");
    EXPECT_EQ(PhoneSnapshot::rosterNamesAmong({&all[2], &all[5], &fresh, &all[0], &cafe}, list),
              (std::vector<std::string>{expected[2], expected[5], "Fresh", expected[0], "cafe \u00B7 NEW1"}));
}

TEST(PhoneSnapshot, RosterOrderReadsNumbersAndIgnoresCaseThenOrdersByID) {
    std::vector<PhoneSnapshot> phones{
        named(lan("a"), "Phone 10"), named(relay("r"), "phone 2"),      named(lan("b"), "Phone 2"),
        named(lan("c"), "Apple"),    named(relay("q"), "\xC3\x89mile"), named(lan("d"), "Emile"),
        named(lan("e"), "zebra"),
    };
    phones[1].status = {PhoneLinkStatus::Offline{}};
    PhoneSnapshot::sortForRoster(phones);
    std::vector<std::string> order;
    for (const auto& phone : phones) order.push_back(phone.id.description());
    // "Emile" before "Émile" (accents still count), and the lan "Phone 2" before the relay one.
    EXPECT_EQ(order, (std::vector<std::string>{"lan:c", "lan:d", "relay:q", "lan:b", "relay:r", "lan:a", "lan:e"}));
    EXPECT_EQ(PhoneSnapshot::sortedForRoster(phones), phones);
}

TEST(PhoneSnapshot, RecentListsFilterTheLedgerByKind) {
    CommandLedger ledger;
    const PhoneID phone = lan("a");
    const Uuid press{};
    for (const auto kind : {WireCommandKind::go, WireCommandKind::streamStart, WireCommandKind::setMute,
                            WireCommandKind::blackScreen, WireCommandKind::resync}) {
        WireCommandRequest request = WireCommandRequest::make(testing::sampleCommand(kind));
        request.id = std::string(rawValue(kind));
        ledger.initForCommand(request, phone, press, ControllerInstant(0));
    }
    std::vector<std::string> recent;
    for (const auto& record : ledger.recentRecords({phone}, PhoneSnapshot::excludedFromRecentCommands(), 5)) {
        recent.push_back(record->id);
    }
    std::vector<std::string> cues;
    for (const auto& record : ledger.recentRecords({phone}, PhoneSnapshot::excludedFromRecentCueCommands(), 5)) {
        cues.push_back(record->id);
    }
    EXPECT_EQ(recent, (std::vector<std::string>{"go", "setMute", "blackScreen"}));
    EXPECT_EQ(cues, (std::vector<std::string>{"go", "blackScreen"}));

    PhoneSnapshot snapshot = named(phone, "A");
    snapshot.recentCommands = ledger.recentRecords({phone}, PhoneSnapshot::excludedFromRecentCommands(), 5);
    EXPECT_EQ(snapshot.latestCommand()->get().id, "blackScreen");
}

}  // namespace
}  // namespace vesk
