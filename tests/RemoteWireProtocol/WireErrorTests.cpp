/*
 * Pins the text names of the frame types and the equality of wire errors, on which tests that
 * compare a returned error with an expected one depend.
 */
#include "RemoteWireProtocol/WireError.hpp"
#include "RemoteWireProtocol/WireFrameType.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(WireFrameType, NamesExactlyTheNineFrameTypes) {
    std::vector<std::string_view> names;
    // Walks the enum's own case list, so a new frame type fails the comparison below until its
    // name is added there, in the same order.
    for (WireFrameType type : allCases<WireFrameType>()) {
        names.push_back(rawValue(type));
        EXPECT_EQ(fromRawValue<WireFrameType>(rawValue(type)), type);
    }
    EXPECT_EQ(names, (std::vector<std::string_view>{"hello", "commandRequest", "commandReceipt", "state", "rundown",
                                                    "ping", "pong", "extCommandRequest", "extState"}));
    // Matching is exact: a capital or a trailing space gives no type, not a near match.
    for (const char* text : {"Ping", "frame", "", "ping "}) EXPECT_EQ(fromRawValue<WireFrameType>(text), std::nullopt);
}

TEST(WireError, ComparesCasesAndPayloads) {
    const WireSchemaViolation violation{"commandRequest.id", "missing"};
    EXPECT_EQ(WireError(WireError::Schema{violation, std::nullopt}),
              WireError(WireError::Schema{violation, std::nullopt}));
    // The violation is the same on both sides, so the optional second member alone must make them
    // differ.
    EXPECT_NE(WireError(WireError::Schema{violation, "cmd-1"}), WireError(WireError::Schema{violation, std::nullopt}));
    EXPECT_NE(WireError(WireError::Schema{violation, std::nullopt}),
              WireError(WireError::Schema{{"commandRequest.id", "bad characters"}, std::nullopt}));
    EXPECT_NE(WireError(WireError::WrongSender{WireFrameType::ping, WireRole::phone}),
              WireError(WireError::WrongSender{WireFrameType::ping, WireRole::controller}));
    // An equal payload of 5 must not hide that the cases differ.
    EXPECT_NE(WireError(WireError::FrameTooLarge{5}), WireError(WireError::RundownTooLong{5}));
    EXPECT_NE(WireError(WireError::EmptyFrame{}), WireError(WireError::NotObject{}));
    EXPECT_EQ(WireSchemaViolation(violation).text(), "commandRequest.id: missing");
}

}  // namespace
}  // namespace vesk
