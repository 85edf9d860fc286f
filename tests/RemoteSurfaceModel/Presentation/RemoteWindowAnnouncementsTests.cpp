/*
 * Checks which changes in a window's watched values are spoken and in what words. Two static
 * functions word a single change from an old and a new value, and update compares a whole set of
 * values with the set from the call before and returns the texts in a fixed order. The calls in
 * the second test therefore build on each other and cannot be reordered.
 */
#include "RemoteSurfaceModel/Presentation/RemoteWindowAnnouncements.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using A = RemoteBooleanAggregate;

TEST(RemoteWindowAnnouncements, BlackOutAndJoinRequestChanges) {
    struct Black {
        A from;
        A to;
        std::optional<std::string> spoken;
    };
    // Leaving on or mixed for a state that is not black is spoken, even when the new state is
    // unavailable. Coming from unavailable or unknown, nothing was black as far as the listener
    // knew, so off stays silent.
    const Black blacks[] = {
        {A::off, A::on, "Screen blacked out"},
        {A::on, A::mixed, "Some screens blacked out"},
        {A::mixed, A::off, "Screen showing again"},
        {A::on, A::unavailable, "Screen showing again"},
        {A::unavailable, A::off, std::nullopt},
        {A::unknown, A::off, std::nullopt},
        {A::on, A::on, std::nullopt},
    };
    for (const Black& c : blacks) {
        EXPECT_EQ(RemoteWindowAnnouncements::blackScreenChange(c.from, c.to), c.spoken)
            << static_cast<int>(c.from) << " to " << static_cast<int>(c.to);
    }
    // The text gives the number now waiting, not the number added, and only a rise is spoken.
    EXPECT_EQ(RemoteWindowAnnouncements::joinRequestChange(0, 1), "A device is waiting for approval");
    EXPECT_EQ(RemoteWindowAnnouncements::joinRequestChange(0, 3), "3 devices are waiting for approval");
    EXPECT_EQ(RemoteWindowAnnouncements::joinRequestChange(3, 2), std::nullopt);
    EXPECT_EQ(RemoteWindowAnnouncements::joinRequestChange(2, 2), std::nullopt);
}

TEST(RemoteWindowAnnouncements, WatchersSpeakOnlyChanges) {
    RemoteWindowAnnouncements announcements;
    const auto all = [](const std::string&) { return true; };
    RemoteWindowWatchedValues values{.blackScreen = A::on,
                                     .pendingJoinRequests = 2,
                                     .lastError = "Opening error",
                                     .connectedChecked = {{"lan:a", "Ana"}, {"lan:b", "Bo"}},
                                     .notRespondingChecked = {{"lan:c", "Cy"}}};
    // The first call only records a baseline, so an error or a blackout that was already there is
    // not read out.
    EXPECT_TRUE(announcements.update(values, all).empty()) << "never the first values";
    EXPECT_TRUE(announcements.update(values, all).empty()) << "nothing changed";

    values.lastError.reset();
    values.pendingJoinRequests = 1;
    EXPECT_TRUE(announcements.update(values, all).empty()) << "cleared and shrunk";

    // The same text as before, but it was cleared in between, so it counts as new and is spoken
    // again.
    values.lastError = "Opening error";
    // Cy was already in the list, so only Di and Ed are new and the count is 2.
    values.notRespondingChecked = {{"lan:c", "Cy"}, {"lan:d", "Di"}, {"lan:e", "Ed"}};
    values.connectedChecked = {};
    values.blackScreen = A::off;
    // The test on the id lets Ana through and drops Bo, which is why one name is spoken. It does
    // not hold back Di and Ed, who fail it and are still counted.
    EXPECT_EQ(announcements.update(values, [](const std::string& id) { return id == "lan:a"; }),
              (std::vector<std::string>{"Screen showing again", "Opening error", "Ana disconnected",
                                        "2 devices are not responding"}));
    values.connectedChecked = {{"lan:a", "Ana"}};
    values.notRespondingChecked = {};
    EXPECT_TRUE(announcements.update(values, all).empty()) << "recovering is not announced";
}

}  // namespace
}  // namespace vesk
