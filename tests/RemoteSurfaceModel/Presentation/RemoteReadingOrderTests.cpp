#include "RemoteSurfaceModel/Presentation/RemoteReadingOrder.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(RemoteReadingOrder, ReadsLinesFromTheTopAndEachLineFromTheLeft) {
    struct Case {
        const char* layout;
        std::vector<RemoteFitRect> boxes;
        std::vector<std::size_t> expected;
    };
    const std::vector<Case> cases{
        {"nothing", {}, {}},
        {"a column given bottom first", {{0, 50, 100, 40}, {0, 0, 100, 40}}, {1, 0}},
        {"a row given right first", {{200, 0, 50, 20}, {0, 0, 50, 20}, {100, 0, 50, 20}}, {1, 2, 0}},
        // A roster row: a small check box centred beside a tall button and a menu button, the beats below.
        {"a row of unequal heights, then a line below",
         {{0, 120, 300, 40}, {260, 10, 44, 44}, {40, 0, 200, 100}, {8, 40, 20, 20}},
         {3, 2, 1, 0}},
        // Tiles in a grid: the second line starts where the first line's tallest tile ends.
        {"a grid with a tall tile",
         {{0, 0, 100, 150}, {110, 0, 100, 80}, {0, 160, 100, 80}, {110, 160, 100, 80}},
         {0, 1, 2, 3}},
        {"boxes at one place keep their order", {{0, 0, 10, 10}, {0, 0, 10, 10}}, {0, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(remoteReadingOrder(c.boxes), c.expected) << c.layout;
    }
}

}  // namespace
}  // namespace vesk
