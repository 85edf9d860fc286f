/*
 * Pins the hex codec in both directions: bytes to text in a chosen letter case, and text to bytes
 * with an empty optional for anything but whole pairs of hex digits.
 */
#include "Foundation/Hex.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(Hex, EncodesInEitherCaseAndDecodesBoth) {
    const Bytes bytes{0x00, 0x09, 0x7f, 0xa0, 0xff};
    EXPECT_EQ(Hex::encode(bytes), "00097fa0ff");
    EXPECT_EQ(Hex::encode(bytes, Hex::Letters::upper), "00097FA0FF");
    EXPECT_EQ(Hex::encode({}), "");
    EXPECT_EQ(Hex::decode("00097fa0ff"), bytes);
    EXPECT_EQ(Hex::decode("00097FA0fF"), bytes);
    EXPECT_EQ(Hex::decode(""), Bytes{});
}

TEST(Hex, RefusesOddLengthsAndOtherCharacters) {
    for (const std::string_view text : {"0", "abc", "0g", "g0", " 0", "0x00", "+1", "\xC3\xA9"}) {
        EXPECT_EQ(Hex::decode(text), std::nullopt) << text;
    }
    // The characters just outside the accepted ranges: '/' and ':' enclose the digits, '@' and 'G'
    // the upper-case letters, and '`' sits right below 'a'.
    EXPECT_EQ(Hex::digitValue('/'), std::nullopt);
    EXPECT_EQ(Hex::digitValue(':'), std::nullopt);
    EXPECT_EQ(Hex::digitValue('@'), std::nullopt);
    EXPECT_EQ(Hex::digitValue('G'), std::nullopt);
    EXPECT_EQ(Hex::digitValue('`'), std::nullopt);
    EXPECT_EQ(Hex::digitValue('F'), 15);
}

}  // namespace
}  // namespace vesk
