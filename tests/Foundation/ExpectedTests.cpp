#include "Foundation/Expected.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vesk {
namespace {

enum class ParseError { empty, notANumber };

Expected<int, ParseError> parseDigit(const std::string& text) {
    if (text.empty()) return Unexpected(ParseError::empty);
    if (text.size() != 1 || text[0] < '0' || text[0] > '9') return Unexpected(ParseError::notANumber);
    return text[0] - '0';
}

TEST(Expected, HoldsValueOrError) {
    auto good = parseDigit("7");
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(*good, 7);
    EXPECT_EQ(good.value(), 7);

    auto bad = parseDigit("x");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), ParseError::notANumber);
    EXPECT_EQ(bad.value_or(-1), -1);
    EXPECT_THROW((void)bad.value(), BadExpectedAccess<ParseError>);
    EXPECT_EQ(bad, Unexpected(ParseError::notANumber));
}

TEST(Expected, SameValueAndErrorTypeStayApart) {
    Expected<std::string, std::string> value = std::string("ok");
    Expected<std::string, std::string> error = Unexpected(std::string("ok"));
    EXPECT_TRUE(value.has_value());
    EXPECT_FALSE(error.has_value());
    EXPECT_NE(value, error);
}

TEST(Expected, ChainsThroughAndThenTransformAndOrElse) {
    auto doubled = parseDigit("4").transform([](int v) { return v * 2; });
    EXPECT_EQ(*doubled, 8);

    auto chained =
        parseDigit("4").and_then([](int v) -> Expected<std::string, ParseError> { return std::to_string(v); });
    EXPECT_EQ(*chained, "4");

    auto failed = parseDigit("").and_then([](int) -> Expected<std::string, ParseError> { return std::string("no"); });
    EXPECT_EQ(failed.error(), ParseError::empty);

    auto recovered = parseDigit("").or_else([](ParseError) -> Expected<int, ParseError> { return 0; });
    EXPECT_EQ(*recovered, 0);

    auto described = parseDigit("").transform_error([](ParseError) { return std::string("empty"); });
    EXPECT_EQ(described.error(), "empty");
}

TEST(Expected, MoveOnlyValues) {
    Expected<std::unique_ptr<int>, ParseError> owned = std::make_unique<int>(3);
    std::unique_ptr<int> taken = std::move(owned).value();
    EXPECT_EQ(*taken, 3);
}

TEST(Expected, VoidValue) {
    Expected<void, ParseError> ok;
    EXPECT_TRUE(ok);
    EXPECT_NO_THROW(ok.value());
    Expected<void, ParseError> bad = Unexpected(ParseError::empty);
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.error(), ParseError::empty);
    EXPECT_THROW(bad.value(), BadExpectedAccess<ParseError>);
    int calls = 0;
    auto next = ok.and_then([&]() -> Expected<int, ParseError> { return ++calls; });
    EXPECT_EQ(*next, 1);
}

}  // namespace
}  // namespace vesk
