/*
 * Checks two presentation helpers against fixed results: the scene line made from a name, beat
 * index and beat count, and the tint slot derived from an id.
 */
#include "RemoteSurfaceModel/Presentation/RemoteDevicePresentation.hpp"
#include "RemoteSurfaceModel/Values/RemoteScenePresentation.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vesk {
namespace {

TEST(RemoteScenePresentation, PositionAndGoFollowTheBeatAndTheCount) {
    struct Case {
        std::optional<std::string> name;
        std::int64_t index;
        std::optional<std::int64_t> count;
        RemoteScenePresentation expected;
    };
    const RemoteScenePresentation none{"No scene open \u2014 open one on the device", std::nullopt, "GO", false, false};
    // The index counts from zero and -1 stands before the first beat: 0 of 4 reads "1 / 4", and 3
    // of 4 is the last. The largest int64 is here because adding one to it would overflow, so it
    // must be limited to the count first. A blank name, or a count that is zero or missing, means
    // no scene.
    const Case cases[] = {
        {"  Heist \n", -1, 4, {"Heist", "At opening", "GO", true, true}},
        {"Heist", 0, 4, {"Heist", "1 / 4", "GO", true, true}},
        {"Heist", 3, 4, {"Heist", "4 / 4", "End of scene", false, true}},
        // A beat index past the end still names the last beat.
        {"Heist", 9, 4, {"Heist", "4 / 4", "End of scene", false, true}},
        {"Heist", std::numeric_limits<std::int64_t>::max(), 2, {"Heist", "2 / 2", "End of scene", false, true}},
        {" \t", 0, 4, none},
        {std::nullopt, 0, 4, none},
        {"Heist", 0, 0, none},
        {"Heist", 0, std::nullopt, none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RemoteScenePresentation::make(c.name, c.index, c.count), c.expected)
            << c.name.value_or("<none>") << " " << c.index;
    }
}

// The hash of "a" ends in the hex digit c, binary 1100, whose low three bits are 100, hence slot
// 4. A missing or empty id has no slot.
TEST(RemoteDevicePresentation, TintSlotIsTheLowBitsOfTheIdsFNVHash) {
    EXPECT_EQ(RemoteDevicePresentation::tintSlot(std::nullopt), std::nullopt);
    EXPECT_EQ(RemoteDevicePresentation::tintSlot(""), std::nullopt);
    // FNV-1a 64 of "a" is 0xaf63dc4c8601ec8c.
    EXPECT_EQ(RemoteDevicePresentation::tintSlot("a"), 4u);
    EXPECT_EQ(RemoteDevicePresentation::tintSlot("lan:phone-1"), RemoteDevicePresentation::tintSlot("lan:phone-1"));
    for (const char* id : {"lan:x", "relay:peer-9", "missing:ABC"}) {
        EXPECT_LT(*RemoteDevicePresentation::tintSlot(id), RemoteDevicePresentation::tintSlotCount);
    }
}

}  // namespace
}  // namespace vesk
