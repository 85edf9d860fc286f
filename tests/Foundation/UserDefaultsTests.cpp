/*
 * Covers a settings value that knows its kind and an in-memory store of such values by key. A
 * reader of another kind gets an empty optional, and each write reports success or an error.
 * Observers are called without arguments, so a handler that wants the new value reads it back from
 * the store.
 */
#include "Foundation/UserDefaults.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(UserDefaultsValueTests, ReadersGiveOnlyTheirOwnKindAndCompoundsOnlyWhenEveryElementIsText) {
    const UserDefaultsValue text = UserDefaultsValue::text("abc");
    const UserDefaultsValue data = UserDefaultsValue::data(bytesOf("abc"));
    EXPECT_EQ(text.asText(), "abc");
    EXPECT_FALSE(text.asData());
    EXPECT_EQ(data.asData(), bytesOf("abc"));
    EXPECT_FALSE(data.asText());
    // The conversion between numbers is not symmetric: the integer 2 reads as 2.0, but 1.5 is
    // refused as an integer rather than cut down to 1.
    EXPECT_FALSE(UserDefaultsValue::number(1.5).asInteger());
    EXPECT_EQ(UserDefaultsValue::integer(2).asNumber(), 2.0);

    EXPECT_EQ(UserDefaultsValue::stringArray({"a", "b"}).asStringArray(), (std::vector<std::string>{"a", "b"}));
    const auto mixed = UserDefaultsValue::array({UserDefaultsValue::text("a"), UserDefaultsValue::integer(1)});
    // One element of another kind voids the whole reading; the text elements are not returned
    // without it.
    EXPECT_FALSE(mixed.asStringArray());
    const auto mixedMap = UserDefaultsValue::dictionary({{"a", UserDefaultsValue::text("x")},
                                                         {"b", UserDefaultsValue::boolean(true)}});
    EXPECT_FALSE(mixedMap.asStringDictionary());
    EXPECT_EQ(UserDefaultsValue::stringDictionary({{"k", "v"}}).asStringDictionary(),
              (std::map<std::string, std::string>{{"k", "v"}}));
}

TEST(InMemoryUserDefaultsTests, ObserversHearOnlyChangesOfTheirOwnKey) {
    InMemoryUserDefaults defaults;
    int heardA = 0;
    int heardB = 0;
    auto observingA = defaults.observe("a", [&] { ++heardA; });
    auto observingB = defaults.observe("b", [&] { ++heardB; });

    // The result of a write tells success, not change: the repeated value and the removal of a
    // missing key succeed too, and the counters alone show whether there was news.
    ASSERT_TRUE(defaults.set("a", UserDefaultsValue::text("1")));
    ASSERT_TRUE(defaults.set("a", UserDefaultsValue::text("1")));  // same value: no news
    ASSERT_TRUE(defaults.remove("b"));                             // nothing there: no news
    EXPECT_EQ(heardA, 1);
    EXPECT_EQ(heardB, 0);

    ASSERT_TRUE(defaults.remove("a"));
    EXPECT_EQ(heardA, 2);
    EXPECT_FALSE(defaults.text("a"));

    observingA.cancel();
    ASSERT_TRUE(defaults.set("a", UserDefaultsValue::text("2")));
    EXPECT_EQ(heardA, 2);
}

TEST(InMemoryUserDefaultsTests, AHandlerMayCancelAnotherAndSeesTheNewValue) {
    InMemoryUserDefaults defaults;
    UserDefaults::Observation second;
    std::vector<std::string> seen;
    // The handler reads the store from inside its own notification, so the new value must be in
    // place before observers are called, and the store must allow a nested read and cancel.
    auto first = defaults.observe("k", [&] {
        seen.push_back(defaults.text("k").value_or("?"));
        second.cancel();
    });
    second = defaults.observe("k", [&] { seen.push_back("second"); });
    ASSERT_TRUE(defaults.set("k", UserDefaultsValue::text("new")));
    EXPECT_EQ(seen, (std::vector<std::string>{"new"}));
}

TEST(InMemoryUserDefaultsTests, AnObservationOutlivingItsStoreIsHarmless) {
    UserDefaults::Observation observation;
    {
        InMemoryUserDefaults defaults;
        observation = defaults.observe("k", [] {});
    }
    observation.cancel();
}

TEST(InMemoryUserDefaultsTests, AnUnreadableStoreRefusesWritesUntilItsDocumentIsDiscarded) {
    auto defaults = InMemoryUserDefaults::makeUnreadable("broken");
    ASSERT_TRUE(defaults->readProblem());
    // Reads answer as if the key were absent, so readProblem is what tells an unreadable store
    // from an empty one. Writes and removals fail outright.
    EXPECT_FALSE(defaults->value("k"));
    EXPECT_FALSE(defaults->text("k"));
    const auto refused = defaults->set("k", UserDefaultsValue::text("v"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, UserDefaultsError::Kind::unreadableDocument);
    EXPECT_FALSE(defaults->remove("k"));

    int heard = 0;
    auto observing = defaults->observe("k", [&] { ++heard; });
    ASSERT_TRUE(defaults->discardUnreadableDocument());
    // Discarding counts as news for the observer of "k", although no value could be read for that
    // key before or after it.
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(defaults->discardedDocumentCount(), 1u);
    EXPECT_FALSE(defaults->readProblem());
    ASSERT_TRUE(defaults->set("k", UserDefaultsValue::text("v")));
    EXPECT_EQ(defaults->text("k"), "v");
    ASSERT_TRUE(defaults->discardUnreadableDocument());  // readable: nothing to do
    EXPECT_EQ(defaults->text("k"), "v");
}

}  // namespace
}  // namespace vesk
