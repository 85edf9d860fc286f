/*
 * Checks the arithmetic, order, hash and text of ControllerInstant, whose seconds have to stay
 * finite because a NaN would break every comparison.
 */
#include "ControllerCore/Link/ControllerInstant.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesk {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double largest = std::numeric_limits<double>::max();

TEST(ControllerInstant, NonFiniteInputsNeverLeakIn) {
    EXPECT_EQ(ControllerInstant(nan).seconds(), 0);
    EXPECT_EQ(ControllerInstant(-inf).seconds(), 0);

    const ControllerInstant t(5);
    // A step that is not finite leaves the instant as it was, whereas constructing from such a
    // value gives 0.
    for (double step : {inf, -inf, nan}) {
        EXPECT_EQ(t.advanced(step), t) << step;
        EXPECT_EQ(t.minus(step), t) << step;
    }
    // Both operands are finite here and only the result overflows; it becomes 0 and does not stay
    // at the old value.
    EXPECT_EQ(ControllerInstant(largest).advanced(largest).seconds(), 0);
    EXPECT_EQ(ControllerInstant(-largest).minus(largest).seconds(), 0);
    EXPECT_EQ(t.advanced(1.5).seconds(), 6.5);
    EXPECT_EQ(t.minus(1.5).seconds(), 3.5);
    EXPECT_EQ(t.difference(ControllerInstant(7)), -2);
}

TEST(ControllerInstant, OrdersComparesAndHashesBySeconds) {
    EXPECT_LT(ControllerInstant(1), ControllerInstant(2));
    EXPECT_GE(ControllerInstant(2), ControllerInstant(2));
    EXPECT_EQ(ControllerInstant(0.0), ControllerInstant(-0.0));
    std::hash<ControllerInstant> hash;
    // The two zeros compare equal but differ in their bits, so hashing the raw bytes would break
    // the rule that equal keys hash alike.
    EXPECT_EQ(hash(ControllerInstant(0.0)), hash(ControllerInstant(-0.0)));
}

TEST(ControllerInstant, DescriptionHasMillisecondPrecision) {
    EXPECT_EQ(ControllerInstant(1.23456).description(), "t+1.235s");
    EXPECT_EQ(ControllerInstant(12.5).description(), "t+12.500s");
    // The largest double is about 1.797e308, which takes 309 digits before the point, so the text
    // must not be cut to a short buffer.
    const auto huge = ControllerInstant(largest).description();
    EXPECT_EQ(huge.substr(0, 6), "t+1797");
    EXPECT_EQ(huge.substr(huge.size() - 5), ".000s");
}

}  // namespace
}  // namespace vesk
