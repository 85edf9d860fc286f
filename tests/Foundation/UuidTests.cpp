#include "Foundation/Uuid.hpp"

#include <gtest/gtest.h>

#include <set>

namespace vesk {
namespace {

TEST(Uuid, TextFormsRoundTripInEitherCase) {
    const auto parsed = Uuid::parse("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->upperText(), "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0FF");
    EXPECT_EQ(parsed->lowerText(), "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff");
    EXPECT_EQ(Uuid::parse(parsed->upperText()), parsed);
    EXPECT_EQ(Uuid::parse("0F1E2D3C-4b5a-4978-8695-a4B3C2D1E0Ff"), parsed);
}

TEST(Uuid, RefusesMalformedText) {
    for (const char* text : {"", "0f1e2d3c4b5a49788695a4b3c2d1e0ff", "{0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff}",
                             " 0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f", "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0fg",
                             "0f1e2d3c-4b5a-4978-8695+a4b3c2d1e0ff", "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff0"}) {
        EXPECT_FALSE(Uuid::parse(text)) << text;
    }
}

TEST(Uuid, RandomIsVersionFourAndDistinct) {
    std::set<Uuid> seen;
    for (int i = 0; i < 64; ++i) {
        const Uuid uuid = Uuid::random();
        EXPECT_EQ(uuid.bytes()[6] >> 4, 4);
        EXPECT_EQ(uuid.bytes()[8] >> 6, 2);
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
}  // namespace vesk
