#include "RemoteWireProtocol/WireCanonicalJSON.hpp"
#include "RemoteWireProtocol/WireJSONReader.hpp"
#include "RemoteWireProtocol/WireJSONValue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vesk {
namespace {

TEST(WireJSONValue, KindsStayApart) {
    EXPECT_EQ(WireJSONValue().kind(), WireJSONValue::Kind::null);
    EXPECT_EQ(WireJSONValue(true).kind(), WireJSONValue::Kind::boolean);
    EXPECT_EQ(WireJSONValue(1).kind(), WireJSONValue::Kind::number);
    EXPECT_EQ(WireJSONValue("x").kind(), WireJSONValue::Kind::string);
    EXPECT_NE(WireJSONValue(true), WireJSONValue(1));
    EXPECT_NE(WireJSONValue(false), WireJSONValue(0));
    EXPECT_EQ(WireJSONValue(2), WireJSONValue(2.0));
}

// A value given one of its own members, by copy or by move, ends up holding
// that member (the sanitizers catch a value freed before it is read).
TEST(WireJSONValue, TakesAMemberOfItself) {
    const auto tree = [] {
        return WireJSONValue(WireJSONArray{
            WireJSONObject{{"label", std::string(40, 'x')}, {"size", 3}},
            WireJSONValue(std::string(40, 'y')),
            WireJSONValue(7),
        });
    };
    const WireJSONValue label(std::string(40, 'x'));
    const WireJSONValue object(WireJSONObject{{"label", std::string(40, 'x')}, {"size", 3}});

    WireJSONValue value = tree();
    value = std::move((*value.array())[0]);
    EXPECT_EQ(value, object);
    value = *value.object()->find("label");
    EXPECT_EQ(value, label);

    value = tree();
    value = std::move((*value.array())[2]);
    EXPECT_EQ(value, WireJSONValue(7));

    value = tree();
    value = (*value.array())[1];
    EXPECT_EQ(value, WireJSONValue(std::string(40, 'y')));
    WireJSONValue& same = value;
    value = std::move(same);
    EXPECT_EQ(value, WireJSONValue(std::string(40, 'y')));
}

TEST(WireJSONObject, KeepsMembersInUTF16OrderWithUniqueKeys) {
    WireJSONObject object;
    object.set("b", 1);
    object.set("\xF0\x9D\x92\x9C", 2);  // U+1D49C
    object.set("\xEF\xBC\xA1", 3);      // U+FF21
    object.set("a", 4);
    object.set("ab", 5);
    object.set("b", 6);
    std::vector<std::string> keys;
    for (const auto& member : object) keys.push_back(member.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "ab", "b", "\xF0\x9D\x92\x9C", "\xEF\xBC\xA1"}));
    EXPECT_EQ(*object.find("b"), WireJSONValue(6));
    EXPECT_EQ(object.find("c"), nullptr);
    EXPECT_TRUE(object.erase("ab"));
    EXPECT_FALSE(object.erase("ab"));
    object["c"] = "new";
    EXPECT_EQ(*object.find("c"), WireJSONValue("new"));

    EXPECT_FALSE(object.appendInOrder("a", 0));
    EXPECT_TRUE(object.appendInOrder("\xEF\xBC\xA2", 0));
}

// Members given in any order come out sorted, a repeated key keeping its last
// value, as a run of set calls would leave them; past the small-object sort too.
TEST(WireJSONObject, BuildsFromMembersInAnyOrder) {
    const WireJSONObject built({{"b", 1}, {"\xEF\xBC\xA1", 2}, {"a", 3}, {"\xF0\x9D\x92\x9C", 4}, {"b", 5}, {"a", 6}});
    WireJSONObject set;
    for (const auto& [key, value] :
         {std::pair{"b", 1}, {"\xEF\xBC\xA1", 2}, {"a", 3}, {"\xF0\x9D\x92\x9C", 4}, {"b", 5}, {"a", 6}}) {
        set.set(key, value);
    }
    EXPECT_EQ(built, set);
    EXPECT_EQ(built.size(), 4u);
    EXPECT_EQ(*built.find("a"), WireJSONValue(6));

    std::vector<WireJSONMember> many;
    WireJSONObject manySet;
    for (int i = 0; i < 300; ++i) {
        const std::string key = "k" + std::to_string((i * 7919) % 200);
        many.push_back({key, i});
        manySet.set(key, i);
    }
    EXPECT_EQ(WireJSONObject(many), manySet);
}

TEST(WireCanonicalJSON, UTF16Precedes) {
    struct Case {
        const char* a;
        const char* b;
        bool precedes;
    };
    const Case cases[] = {
        {"a", "b", true},
        {"b", "a", false},
        {"a", "a", false},
        {"a", "ab", true},
        {"ab", "b", true},
        {"", "a", true},
        {"\xF0\x9D\x92\x9C", "\xEF\xBC\xA1", true},      // U+1D49C before U+FF21
        {"\xED\x9F\xBF", "\xF0\x9D\x92\x9C", true},      // U+D7FF before U+1D49C
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81", true},  // within the supplementary planes
        {"Z", "a", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WireCanonicalJSON::utf16Precedes(c.a, c.b), c.precedes) << c.a << " / " << c.b;
    }
}

// Keys of every length up to past two words, equal and differing at each
// byte, and keys of different lengths that share a start.
TEST(WireCanonicalJSON, SameKey) {
    for (std::size_t length = 0; length <= 40; ++length) {
        std::string key;
        for (std::size_t i = 0; i < length; ++i) key.push_back(static_cast<char>('a' + i % 26));
        EXPECT_TRUE(WireCanonicalJSON::sameKey(key, std::string(key))) << length;
        EXPECT_FALSE(WireCanonicalJSON::sameKey(key, key + "a")) << length;
        EXPECT_FALSE(WireCanonicalJSON::sameKey(key + "a", key)) << length;
        for (std::size_t at = 0; at < length; ++at) {
            std::string other = key;
            other[at] = static_cast<char>(other[at] ^ 0x80);
            EXPECT_FALSE(WireCanonicalJSON::sameKey(key, other)) << length << " " << at;
        }
    }
}

// One reader asked in any order, for members it has and keys it lacks
// (before the first key, between two, after the last, and beside keys whose
// UTF-16 order differs from their byte order), finds each member it has and
// nothing else.
TEST(WireJSONReader, FindsMembersWhateverTheOrderOfTheQuestions) {
    const std::vector<std::string> present = {"beatIndex", "colorGrading", "isMuted",         "stateSeq",
                                              "surface",   "\xEF\xBD\xA1", "\xF0\x9F\x98\x80"};
    const std::vector<std::string> absent = {"",  "a",   "beat",         "beatIndexes",     "isMutedX",
                                             "t", "zzz", "\xEE\x80\x80", "\xF0\x9F\x98\x81"};
    // Objects of other shapes, asked with the same key texts: where a key was
    // found in one is no place to find it in another.
    const std::vector<std::vector<std::size_t>> shapes = {{0, 1, 2, 3, 4, 5, 6}, {2, 3, 4, 5, 6}, {0, 2, 4, 6}, {6}};
    std::vector<WireJSONValue> values;
    for (const auto& shape : shapes) {
        WireJSONObject object;
        for (const std::size_t i : shape) object.set(present[i], static_cast<double>(i));
        values.emplace_back(object);
    }
    std::vector<std::string> questions = present;
    questions.insert(questions.end(), absent.begin(), absent.end());
    std::sort(questions.begin(), questions.end(), WireCanonicalJSON::utf16Precedes);

    std::mt19937 random(2207);
    for (int round = 0; round < 200; ++round) {
        // Key order first, then reversed, then shuffled, each time on one
        // reader, and every question asked twice running as readOptional does.
        if (round == 1) std::reverse(questions.begin(), questions.end());
        if (round > 1) std::shuffle(questions.begin(), questions.end(), random);
        const std::vector<std::size_t>& shape = shapes[static_cast<std::size_t>(round) % shapes.size()];
        const WireJSONReader reader(values[static_cast<std::size_t>(round) % shapes.size()]);
        for (const std::string& key : questions) {
            for (int twice = 0; twice < 2; ++twice) {
                const WireJSONValue* found = reader.member(key);
                const auto at = std::find(present.begin(), present.end(), key);
                const bool held =
                    at != present.end() && std::find(shape.begin(), shape.end(),
                                                     static_cast<std::size_t>(at - present.begin())) != shape.end();
                if (!held) {
                    EXPECT_EQ(found, nullptr) << key;
                } else {
                    ASSERT_NE(found, nullptr) << key;
                    EXPECT_EQ(*found->number(), static_cast<double>(at - present.begin())) << key;
                }
            }
        }
    }
}

}  // namespace
}  // namespace vesk
