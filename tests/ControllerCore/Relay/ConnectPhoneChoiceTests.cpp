/*
 * Checks which ways of connecting a phone are offered for three switches, the text form of those
 * choices, and two switches fixed at compile time. The raw text is the centre of the choice type:
 * parsing reverses it exactly and the hash is taken from it.
 */
#include "ControllerCore/Relay/ConnectPhoneChoice.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace vesk {
namespace {

using enum ConnectPhoneChoice;

TEST(ConnectPhoneMenu, ChoicesFollowTheSwitchesInOrder) {
    struct Case {
        bool nearby, relay, codes;
        std::vector<ConnectPhoneChoice> choices;
    };
    // connectWithCode needs nearby and codes, enterRelayCode needs relay and codes, and findNearby
    // needs nearby alone. Relay without codes therefore offers nothing.
    const Case cases[] = {
        {true, true, true, {findNearby, connectWithCode, enterRelayCode}},
        {true, true, false, {findNearby}},
        {true, false, true, {findNearby, connectWithCode}},
        {false, true, true, {enterRelayCode}},
        {false, true, false, {}},
        {false, false, true, {}},
        {false, false, false, {}},
    };
    for (const Case& c : cases) {
        // A failure prints the switches as digits, such as 110 for the second row.
        EXPECT_EQ(ConnectPhoneMenu::choices(c.nearby, c.relay, c.codes), c.choices)
            << c.nearby << c.relay << c.codes;
    }
    EXPECT_EQ(ConnectPhoneMenu::title(true), "Nearby devices or a join code");
    EXPECT_EQ(ConnectPhoneMenu::title(false), "Find nearby devices on Wi-Fi");
    EXPECT_TRUE(ConnectPhoneMenu::bothOffered(true, true));
    EXPECT_FALSE(ConnectPhoneMenu::bothOffered(true, false));
    EXPECT_FALSE(ConnectPhoneMenu::bothOffered(false, true));
}

TEST(ConnectPhoneChoice, RawValuesAreTheExactCaseNames) {
    for (const ConnectPhoneChoice choice : ConnectPhoneChoices::allCases) {
        EXPECT_EQ(ConnectPhoneChoices::fromRawValue(ConnectPhoneChoices::rawValue(choice)), choice);
    }
    EXPECT_EQ(ConnectPhoneChoices::allCases,
              (std::array<ConnectPhoneChoice, 3>{findNearby, connectWithCode, enterRelayCode}));
    EXPECT_EQ(ConnectPhoneChoices::rawValue(enterRelayCode), "enterRelayCode");
    EXPECT_EQ(ConnectPhoneChoices::fromRawValue("enterRelayCode"), enterRelayCode);
    EXPECT_EQ(ConnectPhoneChoices::fromRawValue("EnterRelayCode"), std::nullopt);
    EXPECT_EQ(ConnectPhoneChoices::fromRawValue(""), std::nullopt);
    EXPECT_EQ(std::hash<ConnectPhoneChoice>{}(findNearby), std::hash<std::string_view>{}("findNearby"));
    // The repeated findNearby collapses into one element, leaving two.
    const std::unordered_set<ConnectPhoneChoice> set{findNearby, findNearby, enterRelayCode};
    EXPECT_EQ(set.size(), 2u);
}

TEST(RelayFeature, SwitchesAreOffAndPassThroughKeepsItsArgument) {
    // Turning either switch on stops this file from compiling, so a change of the switches has to
    // be made here as well.
    static_assert(!RelayFeature::firstSwitch && !RelayFeature::secondSwitch);
    EXPECT_TRUE(RelayFeature::passThrough(true));
    EXPECT_FALSE(RelayFeature::passThrough(false));
}

}  // namespace
}  // namespace vesk
