/*
 * Checks how one optional flag per device folds into a single reading, by running a table of flag
 * lists against the expected aggregate.
 */
#include "RemoteSurfaceModel/Values/RemoteBooleanAggregate.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(RemoteBooleanAggregate, CombinesOneFlagPerDevice) {
    const std::optional<bool> none;
    struct Case {
        std::vector<std::optional<bool>> flags;
        RemoteBooleanAggregate expected;
    };
    // An empty list is unavailable, not unknown, since there is no device to wait for. Mixed needs
    // both values and no gap.
    const std::vector<Case> cases{
        {{}, RemoteBooleanAggregate::unavailable},
        {{none}, RemoteBooleanAggregate::unknown},
        // One device that has not reported makes the whole reading unknown.
        {{true, none, false}, RemoteBooleanAggregate::unknown},
        {{true, true}, RemoteBooleanAggregate::on},
        {{false}, RemoteBooleanAggregate::off},
        {{false, true}, RemoteBooleanAggregate::mixed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(combineRemoteBooleanAggregate(c.flags), c.expected) << c.flags.size();
    }
}

}  // namespace
}  // namespace vesk
