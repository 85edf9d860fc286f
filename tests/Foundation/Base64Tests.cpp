#include "Foundation/Base64.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(Base64, EncodesWithPaddingAndDecodesBack) {
    const struct {
        const char* bytes;
        const char* text;
    } cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
                 {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Base64::encode(bytesOf(c.bytes)), c.text);
        EXPECT_EQ(Base64::decode(c.text), bytesOf(c.bytes)) << c.text;
    }
}

TEST(Base64, RefusesEveryTextTheEncoderWouldNotWrite) {
    for (const char* text :
         {"Zg", "Zg=", "Zh==", "Zm9=", "Zg==Zg==", "Z===", "====", "Zm9v\n", " Zm9v", "Zm-v", "Zm_v"}) {
        EXPECT_FALSE(Base64::decode(text)) << text;
    }
}

}  // namespace
}  // namespace vesk
