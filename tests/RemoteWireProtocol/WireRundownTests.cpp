/*
 * Covers a rundown from its single rows to the joined list: shortening cue labels, splitting the
 * beats into pages, and putting the pages together again on the receiving side. The assembler
 * keeps rows between calls, so its tests are sequences of pages in which the order matters and the
 * result of one call depends on those before it. Beat IDs are derived from positions, which makes
 * a misplaced row show up in a plain comparison. The last test fixes the JSON of a page and the
 * path reported for a missing member.
 */
#include "RemoteWireProtocol/WireRundown.hpp"
#include "RemoteWireProtocol/WireRundownPage.hpp"
#include "support/WireFrameBodies.hpp"
#include "support/WireJSONFromText.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vesk {
namespace {

using WireRundown::Assembler;
using Refusal = Assembler::Refusal;
using Result = Assembler::Result;

const Result incomplete{Result::Incomplete{}};

// The flag tells the caller whether the rows gathered so far were thrown away along with the page.
Result refused(Refusal refusal, bool resetAssembly) {
    return {Result::Refused{refusal, resetAssembly}};
}

// The ID carries the position, so beat(5) equals row 5 of any rundown built here and no other row.
WireBeatSummary beat(std::int64_t position) {
    return WireBeatSummary{.id = "b" + std::to_string(position), .type = "message"};
}

std::vector<WireBeatSummary> beats(std::int64_t count) {
    std::vector<WireBeatSummary> rows;
    for (std::int64_t i = 0; i < count; ++i) rows.push_back(beat(i));
    return rows;
}

// The page of a rundown of `total` beats b0, b1, … that starts at offset.
WireRundownPage page(std::int64_t total, std::int64_t offset, std::string revision = "rev:1",
                     std::optional<std::string> scene = "Kitchen") {
    std::vector<WireBeatSummary> rows;
    // Stops at the total, so the last page is short: offset 64 of 100 has 36 rows, offset 128 of
    // 130 has 2.
    for (std::int64_t i = offset; i < std::min(total, offset + 64); ++i) rows.push_back(beat(i));
    return WireRundownPage{std::move(revision), std::move(scene), total, offset, std::move(rows)};
}

TEST(WireBeatSummary, FitCueLabelCutsAtAWordBreakAndAddsAnEllipsis) {
    struct Case {
        std::string text;
        // Counted in bytes of UTF-8, with the ellipsis included.
        std::int64_t budget;
        std::optional<std::string> expected;
    };
    // Three bytes long, so a label that has to be cut has its budget less 3 left for text.
    const std::string ellipsis = "\xE2\x80\xA6";
    // White space is collapsed first, and a text that then fits is returned whole. Otherwise, with
    // a budget of 12, 9 bytes remain: \"Door open\", cut back to the word break. Without a break
    // the cut falls inside the word, as 10 gives seven letters. A budget of 3 leaves no room
    // beside the ellipsis, yet \"ab\" fits it uncut. The smallest integer would overflow if 3 were
    // subtracted before the budget is checked. For the accent, 9 leaves 6 bytes, enough for the
    // whole letter, while 8 leaves 5 and the letter goes with its mark.
    const Case cases[] = {
        {"Door opens slowly", 12, "Door" + ellipsis},
        {"ABCDEFGHIJKLMNOPQRST", 10, "ABCDEFG" + ellipsis},
        {"Door opens slowly", 17, "Door opens slowly"},
        {" Door\nopens\tslowly ", 17, "Door opens slowly"},
        {"Door opens slowly", 3, std::nullopt},
        {"Door opens slowly", 0, std::nullopt},
        {"Door opens slowly", -1, std::nullopt},
        {"Door opens slowly", std::numeric_limits<std::int64_t>::min(), std::nullopt},
        {"ab", 3, "ab"},
        {"   ", 12, std::nullopt},
        {"", 12, std::nullopt},
        // A no-break space is a word break too.
        {"Door\xC2\xA0opens slowly", 13, "Door" + ellipsis},
        // Never half a character: the accent stays with its letter.
        {"Cafe\xCC\x81 au lait", 9, "Cafe\xCC\x81" + ellipsis},
        {"Cafe\xCC\x81zzzzzzz", 8, "Caf" + ellipsis},
        // A space carrying a combining mark is not a break.
        {"ab \xCC\x81"
         "cdefghij",
         10,
         "ab \xCC\x81"
         "cd" +
             ellipsis},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WireBeatSummary::fitCueLabel(c.text, c.budget), c.expected) << c.text << " / " << c.budget;
    }
}

TEST(WireBeatSummary, BuilderCleansTitleAndFitsCueLabel) {
    const WireBeatSummary summary =
        WireBeatSummary::make("b1", "call", "  Incoming\ncall ", "Door opens slowly", true, 12);
    EXPECT_EQ(summary, (WireBeatSummary{"b1", "call", "Incoming call", "Door\xE2\x80\xA6", true}));
    // A title is cut to 120 without an ellipsis, unlike a cue label.
    EXPECT_EQ(WireBeatSummary::make("b1", "call", std::string(130, 't'), std::nullopt, false, 12).title,
              std::string(120, 't'));
    // Text that is blank after cleaning becomes absent rather than an empty string.
    const WireBeatSummary blank = WireBeatSummary::make("b1", "call", " ", "\n", false, 12);
    EXPECT_EQ(blank.title, std::nullopt);
    EXPECT_EQ(blank.cueLabel, std::nullopt);
}

TEST(WireRundown, PagesSplitAtTheSchemaPageSize) {
    EXPECT_EQ(WireRundown::pageSize(), 64);
    struct Case {
        std::int64_t count;
        std::vector<std::int64_t> offsets;
        std::vector<std::size_t> sizes;
    };
    // An empty rundown still gives one page, with no beats at offset 0, so the receiver has
    // something to complete on. 64 beats fill one page without an empty one after it, and 65 need
    // a second page for the last beat.
    const Case cases[] = {
        {0, {0}, {0}}, {1, {0}, {1}}, {64, {0}, {64}}, {65, {0, 64}, {64, 1}}, {130, {0, 64, 128}, {64, 64, 2}},
    };
    for (const Case& c : cases) {
        const auto split = WireRundown::pages("rev:1", "Kitchen", beats(c.count));
        // The loop below dereferences the result, so a refusal has to end the test here.
        ASSERT_TRUE(split.has_value());
        ASSERT_EQ(split->size(), c.offsets.size()) << c.count;
        for (std::size_t i = 0; i < split->size(); ++i) {
            const WireRundownPage& p = (*split)[i];
            EXPECT_EQ(p.offset, c.offsets[i]);
            EXPECT_EQ(p.beats.size(), c.sizes[i]);
            EXPECT_EQ(p.total, c.count);
            EXPECT_EQ(p.timelineRevision, "rev:1");
            EXPECT_EQ(p.sceneName, "Kitchen");
            // The page of an empty rundown has no first beat to look at.
            if (!p.beats.empty()) {
                EXPECT_EQ(p.beats.front(), beat(p.offset));
            }
        }
    }

    // The longest rundown allowed: 4096 beats make 64 full pages, the last one starting at 63 × 64
    // = 4032.
    const auto longest = WireRundown::pages("rev:1", std::nullopt, beats(4096));
    ASSERT_TRUE(longest.has_value());
    EXPECT_EQ(longest->size(), 64u);
    EXPECT_EQ(longest->back().offset, 4032);
    EXPECT_EQ(longest->back().beats.back(), beat(4095));
}

TEST(WireRundown, PagesRefuseRundownsThatCannotBePaged) {
    EXPECT_EQ(WireRundown::pages("rev:1", std::nullopt, beats(4097)).error(),
              WireError(WireError::RundownTooLong{4097}));
    std::vector<WireBeatSummary> repeated = beats(100);
    // Positions 3 and 90 fall on different pages, so the IDs have to be compared across the whole
    // rundown and not page by page.
    repeated[90].id = "b3";
    EXPECT_EQ(WireRundown::pages("rev:1", std::nullopt, repeated).error(), WireError(WireError::DuplicateBeatID{}));
}

TEST(WireRundown, PagesCleanTheSceneNameOnEveryPage) {
    // 70 beats make two pages, so the loops see the cleaned name on a later page as well as on the
    // first.
    const auto split = WireRundown::pages("rev:1", "   ", beats(70));
    ASSERT_TRUE(split.has_value());
    for (const WireRundownPage& p : *split) EXPECT_EQ(p.sceneName, std::nullopt);
    const auto named = WireRundown::pages("rev:1", " Act\n2 ", beats(70));
    for (const WireRundownPage& p : *named) EXPECT_EQ(p.sceneName, "Act 2");
}

TEST(WireRundownAssembler, JoinsPagesInAnyOrder) {
    Assembler assembler;
    // The last page comes first. Its rows must be held by position, since the completed list below
    // is in beat order whatever the order of arrival.
    EXPECT_EQ(assembler.accept(page(130, 128)), incomplete);
    EXPECT_EQ(assembler.accept(page(130, 0)), incomplete);
    EXPECT_EQ(assembler.accept(page(130, 64)), (Result{Result::Complete{beats(130)}}));
    EXPECT_TRUE(assembler.isComplete);
    EXPECT_EQ(assembler.sceneName, "Kitchen");
}

TEST(WireRundownAssembler, RepeatedPagesAndPagesAfterCompletion) {
    Assembler assembler;
    EXPECT_EQ(assembler.accept(page(100, 0)), incomplete);
    // The same page with the same rows is taken as a harmless repeat: no refusal, and still 64
    // rows.
    EXPECT_EQ(assembler.accept(page(100, 0)), incomplete);
    EXPECT_EQ(assembler.rows.size(), 64u);
    EXPECT_EQ(assembler.accept(page(100, 64)), (Result{Result::Complete{beats(100)}}));
    // Once complete, a further page of the same revision and total is refused, but the joined rows
    // are kept.
    EXPECT_EQ(assembler.accept(page(100, 64)), refused(Refusal::alreadyComplete, false));
    // A later scene name of the same assembly is ignored.
    EXPECT_EQ(assembler.accept(page(100, 0, "rev:1", "Renamed")), refused(Refusal::alreadyComplete, false));
    EXPECT_EQ(assembler.sceneName, "Kitchen");
    EXPECT_EQ(assembler.rows.size(), 100u);

    // Another total of the same revision starts again, also after completion.
    EXPECT_EQ(assembler.accept(page(10, 0)), (Result{Result::Complete{beats(10)}}));
}

TEST(WireRundownAssembler, MisalignedPagesAreRefusedAndRowsKept) {
    struct Case {
        const char* what;
        WireRundownPage page;
    };
    // Each page below breaks one rule of the layout: an offset that is a multiple of 64 and inside
    // the total, with exactly as many beats as belong there.
    WireRundownPage shortPage = page(100, 0);
    shortPage.beats.pop_back();
    WireRundownPage longPage = page(100, 64);
    longPage.beats.push_back(beat(100));
    WireRundownPage midPage = page(100, 0);
    midPage.offset = 32;
    WireRundownPage negativeOffset = page(100, 0);
    negativeOffset.offset = -64;
    const Case cases[] = {
        {"63 beats at offset 0", shortPage},
        {"37 beats where 36 belong", longPage},
        {"offset 32", midPage},
        {"offset 128 of 100", WireRundownPage{"rev:1", "Kitchen", 100, 128, {}}},
        {"offset -64", negativeOffset},
    };
    for (const Case& c : cases) {
        Assembler assembler;
        // Puts 36 rows in place first, so the checks can show that a misaligned page leaves them
        // alone.
        ASSERT_EQ(assembler.accept(page(100, 64)), incomplete);
        EXPECT_EQ(assembler.accept(c.page), refused(Refusal::misalignedPage, false)) << c.what;
        EXPECT_EQ(assembler.rows.size(), 36u) << c.what;
    }

    // These pages are wrong by their own numbers and are refused by an assembler that holds
    // nothing. An empty rundown has one valid page, with offset 0 and no beats; for a total of 64,
    // offset 64 is already past the end.
    const struct {
        const char* what;
        WireRundownPage page;
    } alone[] = {
        {"offset 64 of 64", WireRundownPage{"rev:1", std::nullopt, 64, 64, {}}},
        {"total 4097", WireRundownPage{"rev:1", std::nullopt, 4097, 0, beats(64)}},
        {"negative total", WireRundownPage{"rev:1", std::nullopt, -1, 0, {}}},
        {"beats for an empty rundown", WireRundownPage{"rev:1", std::nullopt, 0, 0, beats(1)}},
        {"offset for an empty rundown", WireRundownPage{"rev:1", std::nullopt, 0, 64, {}}},
    };
    for (const auto& c : alone) {
        Assembler assembler;
        EXPECT_EQ(assembler.accept(c.page), refused(Refusal::misalignedPage, false)) << c.what;
    }
}

TEST(WireRundownAssembler, ContradictionsDropEveryRow) {
    struct Case {
        const char* what;
        WireRundownPage second;
        Refusal refusal;
    };
    // Covers positions that are already held, with one row different. An identical page would have
    // been accepted as a repeat.
    WireRundownPage changedRow = page(130, 0);
    changedRow.beats[5].title = "Changed";
    WireRundownPage repeatedInPage = page(130, 64);
    repeatedInPage.beats[3].id = repeatedInPage.beats[0].id;
    WireRundownPage heldElsewhere = page(130, 64);
    heldElsewhere.beats[6].id = "b2";  // position 70, already held at 2
    const Case cases[] = {
        {"row 5 differs", changedRow, Refusal::conflictingRow},
        {"one id twice in a page", repeatedInPage, Refusal::duplicateBeatID},
        {"id held at another position", heldElsewhere, Refusal::duplicateBeatID},
    };
    for (const Case& c : cases) {
        Assembler assembler;
        ASSERT_EQ(assembler.accept(page(130, 0)), incomplete);
        // A page that is well placed but contradicts the rows leaves no way to tell which side is
        // right, so all rows are dropped and the flag is true.
        EXPECT_EQ(assembler.accept(c.second), refused(c.refusal, true)) << c.what;
        EXPECT_TRUE(assembler.rows.empty()) << c.what;
        // The ID index has to be emptied with the rows; IDs left in it would make the pages sent
        // again look like duplicates.
        EXPECT_TRUE(assembler.indexByID.empty()) << c.what;
        // Revision, total and scene name outlive the loss of the rows, so the assembly goes on
        // without counting as a new one.
        EXPECT_EQ(assembler.timelineRevision, "rev:1");
        EXPECT_EQ(assembler.total, 130);
        EXPECT_EQ(assembler.sceneName, "Kitchen");

        // The next page of the same revision and total fills an empty row set.
        EXPECT_EQ(assembler.accept(page(130, 128)), incomplete);
        EXPECT_EQ(assembler.rows.size(), 2u);
    }
}

TEST(WireRundownAssembler, NewRevisionRestartsWithItsOwnSceneName) {
    Assembler assembler;
    ASSERT_EQ(assembler.accept(page(130, 0)), incomplete);
    // Another revision replaces the unfinished assembly without a refusal. The 6 rows are
    // positions 64 to 69 of the new rundown; the 64 old ones are gone.
    EXPECT_EQ(assembler.accept(page(70, 64, "rev:2", "Garden")), incomplete);
    EXPECT_EQ(assembler.timelineRevision, "rev:2");
    EXPECT_EQ(assembler.sceneName, "Garden");
    EXPECT_EQ(assembler.total, 70);
    EXPECT_EQ(assembler.rows.size(), 6u);
    // The scene name comes from the page that began the assembly, so a later page without one does
    // not clear it.
    EXPECT_EQ(assembler.accept(page(70, 0, "rev:2", std::nullopt)), (Result{Result::Complete{beats(70)}}));
    EXPECT_EQ(assembler.sceneName, "Garden");
}

TEST(WireRundownAssembler, EmptyRundownCompletesAtOnceAndResetEmpties) {
    Assembler assembler;
    // Completes with no rows. A fresh assembler also has a total of 0, so isComplete is what tells
    // an empty rundown from none at all.
    EXPECT_EQ(assembler.accept(WireRundownPage{"rev:1", std::nullopt, 0, 0, {}}), (Result{Result::Complete{}}));
    EXPECT_TRUE(assembler.isComplete);
    assembler.reset();
    EXPECT_EQ(assembler.timelineRevision, std::nullopt);
    EXPECT_EQ(assembler.total, 0);
    EXPECT_FALSE(assembler.isComplete);
    // Accepted again because of the reset; without it the same page would be refused as already
    // complete.
    EXPECT_EQ(assembler.accept(WireRundownPage{"rev:1", std::nullopt, 0, 0, {}}), (Result{Result::Complete{}}));
}

TEST(WireRundownPage, JSONFormLeavesAbsentTextsOut) {
    WireRundownPage sent = page(2, 0, "rev:1", std::nullopt);
    // One row with all its texts beside one with none, so the JSON below shows both forms. Absent
    // texts and the absent scene name are left out and not written as null.
    sent.beats[1] = WireBeatSummary{"b1", "call", "Call", "Pick up\xE2\x80\xA6", true};
    EXPECT_EQ(testing::canonicalText(testing::frameBody("rundown", sent.toJSON())),
              R"({"beats":[{"id":"b0","isDisabled":false,"type":"message"},)"
              R"({"cueLabel":"Pick up…","id":"b1","isDisabled":true,"title":"Call","type":"call"}],)"
              R"("offset":0,"timelineRevision":"rev:1","total":2,"type":"rundown"})");
    const auto received = testing::receivedFrame("rundown", sent.toJSON());
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(WireRundownPage::fromJSON(*received), sent);

    // Works on a copy of valid JSON and removes one member of the second row, so the error path
    // must name that row by its index from zero, beats[1].
    WireJSONValue broken = *received;
    (*broken.object()->find("beats")->array())[1].object()->erase("isDisabled");
    EXPECT_EQ(WireRundownPage::fromJSON(broken).error(), (WireDecodingError{"beats[1].isDisabled", "missing"}));
}

}  // namespace
}  // namespace vesk
