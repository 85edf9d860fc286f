#include "ControllerCore/Link/PhoneID.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

namespace vesk {
namespace {

TEST(PhoneID, TextFormsParseOnlyWhenRouteAndValueAreThere) {
    struct Case {
        const char* text;
        std::optional<PhoneID> expected;
    };
    const Case cases[] = {
        {"lan:ABC-1", PhoneID{PhoneID::Route::lan, "ABC-1"}},
        {"relay:peer-7", PhoneID{PhoneID::Route::relay, "peer-7"}},
        {"lan:a:b:c", PhoneID{PhoneID::Route::lan, "a:b:c"}},
        {"relay::", PhoneID{PhoneID::Route::relay, ":"}},
        {"lan:", std::nullopt},
        {"lan", std::nullopt},
        {"LAN:x", std::nullopt},
        {"Relay:x", std::nullopt},
        {"wifi:x", std::nullopt},
        {":x", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<PhoneID> parsed = PhoneID::fromDescription(c.text);
        EXPECT_EQ(parsed, c.expected) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->description(), c.text);
        }
    }
}

TEST(PhoneID, RoutesAreDistinctKeysAndLanOrdersFirst) {
    const PhoneID lan{PhoneID::Route::lan, "same"};
    const PhoneID relay{PhoneID::Route::relay, "same"};
    EXPECT_NE(lan, relay);
    EXPECT_LT(lan, relay);
    EXPECT_LT((PhoneID{PhoneID::Route::relay, "a"}), (PhoneID{PhoneID::Route::relay, "b"}));
    EXPECT_LT((PhoneID{PhoneID::Route::lan, "zzz"}), (PhoneID{PhoneID::Route::relay, "aaa"}));
    std::unordered_set<PhoneID> keys{lan, relay, lan};
    EXPECT_EQ(keys.size(), 2u);
}

TEST(PhoneID, OrderIsByCodePointsOfTheCanonicalForm) {
    // "é" precomposed and decomposed are canonically equal, so they order alike against their neighbours.
    const PhoneID composed{PhoneID::Route::lan, "caf\xC3\xA9"};
    const PhoneID decomposed{PhoneID::Route::lan, "cafe\xCC\x81"};
    // "cafe" + U+0400: raw bytes would put the decomposed form (U+0301) before it, NFC (U+00E9 against "e") after.
    const PhoneID cyrillic{PhoneID::Route::lan, "cafe\xD0\x80"};
    EXPECT_GT(decomposed, cyrillic);
    EXPECT_GT(composed, cyrillic);
    EXPECT_NE(composed, decomposed);
    EXPECT_TRUE((composed < decomposed) != (decomposed < composed));

    // Code points, not UTF-16 units: U+FF5E after U+1F600 in UTF-16, before it in code points.
    const PhoneID wide{PhoneID::Route::lan, "\xEF\xBD\x9E"};
    const PhoneID astral{PhoneID::Route::lan, "\xF0\x9F\x98\x80"};
    EXPECT_LT(wide, astral);

    std::vector<PhoneID> roster{{PhoneID::Route::relay, "b"}, {PhoneID::Route::lan, "b"}, {PhoneID::Route::lan, "a"}};
    std::sort(roster.begin(), roster.end());
    EXPECT_EQ(roster[0].description(), "lan:a");
    EXPECT_EQ(roster[1].description(), "lan:b");
    EXPECT_EQ(roster[2].description(), "relay:b");

    // Plain ASCII ids and others sort together into one order: "cafe" + U+0400 between
    // "cafe" and "cafz", the decomposed "café" (NFC U+00E9) after "cafz".
    std::vector<PhoneID> mixed{decomposed, {PhoneID::Route::lan, "cafz"}, cyrillic, {PhoneID::Route::lan, "Cafe"},
                               {PhoneID::Route::lan, "cafe"}};
    std::sort(mixed.begin(), mixed.end());
    std::vector<std::string> values;
    for (const PhoneID& phone : mixed) values.push_back(phone.value);
    EXPECT_EQ(values, (std::vector<std::string>{"Cafe", "cafe", "cafe\xD0\x80", "cafz", "cafe\xCC\x81"}));
}

}  // namespace
}  // namespace vesk
