/*
 * Checks a 16-byte identifier: parsing and printing its hyphenated text, the fixed bits of random
 * ones, and that parent and child draw different ones after a fork.
 */
#include "Foundation/Uuid.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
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
    // The fourth text trades its last digit for a leading space and so keeps the right length of
    // 36, which a length check alone would accept. The sixth has a plus sign where the last hyphen
    // belongs.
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
        // The high four bits of byte 6 hold the version, and the top two bits of byte 8 the
        // variant, binary 10.
        EXPECT_EQ(uuid.bytes()[6] >> 4, 4);
        EXPECT_EQ(uuid.bytes()[8] >> 6, 2);
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 64u);
}

// Identifiers are drawn from the system a block at a time; a forked child must
// not hand out the ones its parent has yet to.
TEST(Uuid, AForkedChildDrawsOtherIdentifiersThanItsParent) {
    (void)Uuid::random();
    std::array<int, 2> ends{};
    ASSERT_EQ(pipe(ends.data()), 0);
    // One identifier was drawn before the fork so that the child inherits whatever the parent
    // still holds ready; without that draw, a shared block would go unnoticed.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const Uuid drawn = Uuid::random();
        const bool written = write(ends[1], drawn.bytes().data(), drawn.bytes().size()) ==
                             static_cast<ssize_t>(drawn.bytes().size());
        // Leaves without running the exit handlers and flushing the stream buffers copied from the
        // parent.
        _exit(written ? 0 : 1);
    }
    // With the parent's write end closed, the read below returns instead of blocking if the child
    // ends without writing.
    close(ends[1]);
    const Uuid parent = Uuid::random();
    Uuid::Bytes fromChild{};
    const ssize_t got = read(ends[0], fromChild.data(), fromChild.size());
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(fromChild.size()));
    EXPECT_NE(Uuid(fromChild), parent);
}

}  // namespace
}  // namespace vesk
