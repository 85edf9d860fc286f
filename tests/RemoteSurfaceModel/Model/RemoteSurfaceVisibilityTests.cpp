/*
 * Checks the tracking of shown surfaces: appear reports whether a surface is the first, disappear
 * whether it was the last, and a touch forwarding value kept in between is handed back on the next
 * first appear.
 */
#include "RemoteSurfaceModel/Model/RemoteSurfaceVisibility.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(RemoteSurfaceVisibility, TouchForwardingPausedWithTheLastSurfaceComesBackWithTheFirst) {
    RemoteSurfaceVisibility visibility;
    const Uuid main = Uuid::random();
    const Uuid second = Uuid::random();

    EXPECT_FALSE(visibility.disappear(main)) << "nothing was shown";
    const auto first = visibility.appear(main);
    EXPECT_TRUE(first.first);
    EXPECT_EQ(first.restoredTouchForwarding, std::nullopt) << "nothing paused yet";
    EXPECT_FALSE(visibility.appear(second).first);
    EXPECT_FALSE(visibility.disappear(main));
    EXPECT_TRUE(visibility.disappear(second));
    EXPECT_FALSE(visibility.anyShown());

    // Paused twice before a reopen: the value from before the first pause comes back, once.
    visibility.keepTouchForwardingForReopen(true);
    visibility.keepTouchForwardingForReopen(false);
    EXPECT_EQ(visibility.appear(main).restoredTouchForwarding, true);
    EXPECT_TRUE(visibility.disappear(main));
    // The kept value was used up by the reopen before, so a later reopen restores nothing.
    EXPECT_EQ(visibility.appear(main).restoredTouchForwarding, std::nullopt);
}

}  // namespace
}  // namespace vesk
