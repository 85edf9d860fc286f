/*
 * Exercises an observable value through its subscriptions: set and modify report whether the value
 * changed, and a change reaches the live handlers before the call returns. A handler stays
 * registered only while its subscription handle is held and not cancelled, so the tests keep the
 * handles in locals for as long as they expect calls.
 */
#include "Foundation/Published.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vesk {
namespace {

TEST(Published, EachChangeReachesEverySubscriberOnceAndEqualValuesNobody) {
    Published<int> value(1);
    std::vector<int> first;
    std::vector<int> second;
    auto a = value.subscribe([&](const int& v) { first.push_back(v); });
    auto b = value.subscribe([&](const int& v) { second.push_back(v); });

    // The starting value 1 already counts as current, so setting it again is no change, and
    // subscribing delivered nothing either: both lists begin with 2.
    EXPECT_FALSE(value.set(1));
    EXPECT_TRUE(value.set(2));
    EXPECT_FALSE(value.set(2));
    EXPECT_TRUE(value.set(3));

    EXPECT_EQ(first, (std::vector<int>{2, 3}));
    EXPECT_EQ(second, (std::vector<int>{2, 3}));
    EXPECT_EQ(value.value(), 3);
}

TEST(Published, DroppedSubscriptionSeesNothingMore) {
    Published<std::string> value;
    std::vector<std::string> seen;
    std::optional<Published<std::string>::Subscription> subscription =
        value.subscribe([&](const std::string& v) { seen.push_back(v); });
    value.set("a");
    subscription.reset();
    value.set("b");
    EXPECT_EQ(seen, (std::vector<std::string>{"a"}));
    EXPECT_EQ(value.subscriberCount(), 0u);

    // A subscription outliving its value is harmless.
    Published<std::string>::Subscription late;
    {
        Published<std::string> shortLived;
        late = shortLived.subscribe([](const std::string&) {});
    }
    late.cancel();
}

TEST(Published, HandlersMayUnsubscribeOthersOrSetAgainWhileNotified) {
    Published<int> value(0);
    std::vector<std::string> calls;
    Published<int>::Subscription second;
    // The single expected call rests on subscription order: this handler is notified before the
    // second one and cancels it in the middle of the round.
    auto first = value.subscribe([&](const int& v) {
        calls.push_back("first " + std::to_string(v));
        second.cancel();
    });
    second = value.subscribe([&](const int& v) { calls.push_back("second " + std::to_string(v)); });
    value.set(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1"}));

    // A handler that corrects the value: every subscriber hears the newest value once, none the stale one twice.
    Published<int> clamped(0);
    std::vector<int> heard;
    auto corrector = clamped.subscribe([&](const int& v) {
        if (v > 10) clamped.set(10);
    });
    auto listener = clamped.subscribe([&](const int& v) { heard.push_back(v); });
    // The corrector hears 50 first and sets 10 from inside that notification. The listener must
    // then hear 10 once, with neither 50 nor a second 10 from the outer round.
    clamped.set(50);
    EXPECT_EQ(heard, (std::vector<int>{10}));
    EXPECT_EQ(clamped.value(), 10);
}

TEST(Published, ModifyNotifiesOnlyWhenTheEditChangedTheValue) {
    Published<std::vector<int>> value(std::vector<int>{1});
    std::vector<std::vector<int>> seen;
    auto subscription = value.subscribe([&](const std::vector<int>& v) { seen.push_back(v); });

    EXPECT_TRUE(value.modify([](std::vector<int>& v) { v.push_back(2); }));
    // The last element is already 2, so the edit runs but leaves an equal vector; the comparison
    // of values decides, not the act of editing.
    EXPECT_FALSE(value.modify([](std::vector<int>& v) { v.back() = 2; }));

    EXPECT_EQ(value.value(), (std::vector<int>{1, 2}));
    EXPECT_EQ(seen, (std::vector<std::vector<int>>{{1, 2}}));
}

}  // namespace
}  // namespace vesk
