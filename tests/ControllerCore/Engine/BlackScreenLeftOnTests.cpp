/*
 * Checks which devices the Black Screen reminder names and how the reminder and its button are
 * worded. A device is listed when it is known to be black, is eligible, and the callback does not
 * report its label as checked; input order is kept.
 */
#include "ControllerCore/Engine/BlackScreenLeftOn.hpp"

#include <gtest/gtest.h>

#include <set>

namespace vesk {
namespace {

TEST(BlackScreenLeftOn, ListsEligibleUncheckedDevicesKnownToBeBlack) {
    const std::vector<BlackScreenLeftOn::Entry> entries{
        {"Hero", true, true},             // listed
        {"Checked", true, true},          // checked
        {"Unknown", std::nullopt, true},  // no state reported
        {"Lit", false, true},             // not black
        {"Unlinked", true, false},        // not eligible
        {"Insert", true, true},           // listed, after Hero
    };
    const std::set<std::string> checked{"Checked"};
    const auto labels =
        BlackScreenLeftOn::uncheckedDevices(entries, [&](const std::string& label) { return checked.contains(label); });
    EXPECT_EQ(labels, (std::vector<std::string>{"Hero", "Insert"}));
}

TEST(BlackScreenLeftOn, SentenceAndButtonTitle) {
    // An empty list gives no sentence at all, not an empty one.
    EXPECT_EQ(BlackScreenLeftOn::message({}), std::nullopt);
    EXPECT_EQ(BlackScreenLeftOn::message({"A"}), "Black Screen is still on and not checked: A.");
    EXPECT_EQ(BlackScreenLeftOn::message({"A", "B"}), "Black Screen is still on and not checked: A, B.");

    // Zero shares the plural title with two; one takes the singular.
    EXPECT_EQ(BlackScreenLeftOn::buttonTitle(0), "Check Them");
    EXPECT_EQ(BlackScreenLeftOn::buttonTitle(1), "Check It");
    EXPECT_EQ(BlackScreenLeftOn::buttonTitle(2), "Check Them");
}

}  // namespace
}  // namespace vesk
