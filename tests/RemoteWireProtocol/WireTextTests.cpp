#include "RemoteWireProtocol/WireText.hpp"
#include "RemoteWireProtocol/WireTextSizeReadout.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <string_view>

namespace vesk {
namespace {

TEST(WireText, WellFormedUTF8IsShortestFormScalarsOnly) {
    using namespace std::string_view_literals;
    const struct {
        std::string_view bytes;
        bool wellFormed;
    } cases[] = {
        {""sv, true},
        {"plain \x00 ascii"sv, true},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAC"sv, true},  // é € 🎬
        {"\xF4\x8F\xBF\xBF"sv, true},                      // U+10FFFF
        {"\xC0\xAF"sv, false},                             // overlong '/'
        {"\xE0\x80\xAF"sv, false},                         // overlong, three bytes
        {"\xED\xA0\x80"sv, false},                         // a surrogate
        {"\xF4\x90\x80\x80"sv, false},                     // above U+10FFFF
        {"\xE2\x82"sv, false},                             // cut short
        {"\x80"sv, false},                                 // a lone continuation byte
        {"\xFF"sv, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WireText::isWellFormedUTF8(c.bytes), c.wellFormed) << ::testing::PrintToString(std::string(c.bytes));
    }
}

TEST(WireText, DisallowedScalarsAreTheControlsSeparatorsAndBidiControls) {
    for (char32_t c : {0x00, 0x09, 0x0A, 0x1F, 0x7F, 0x85, 0x9F, 0x2028, 0x2029, 0x202A, 0x202E, 0x2066, 0x2069}) {
        EXPECT_TRUE(WireText::isDisallowedTextScalar(c)) << std::hex << static_cast<std::uint32_t>(c);
    }
    for (char32_t c : {0x20, 0x7E, 0xA0, 0x200B, 0x200E, 0x200F, 0x2027, 0x202F, 0x2065, 0x206A, 0xFEFF, 0x1F600}) {
        EXPECT_FALSE(WireText::isDisallowedTextScalar(c)) << std::hex << static_cast<std::uint32_t>(c);
    }
}

TEST(WireText, ReplacingDisallowedScalarsKeepsOneSpaceForEach) {
    EXPECT_EQ(WireText::replacingDisallowedScalars("a\r\nb\xE2\x80\xAE"
                                                   "c\xC2\x85"),
              "a  b c ");
    EXPECT_EQ(WireText::replacingDisallowedScalars("\xE2\x80\x8F\xEF\xBB\xBF"), "\xE2\x80\x8F\xEF\xBB\xBF");
    // Bytes that are not UTF-8 cannot reach the wire as they are.
    EXPECT_EQ(WireText::replacingDisallowedScalars("a\xFF\xED\xA0\x80z"),
              "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz");
}

TEST(WireText, Sanitize) {
    constexpr std::int64_t unlimited = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* text;
        std::int64_t cap;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"", 64, std::nullopt},
        {" \t\n\r  ", 64, std::nullopt},
        {"Stage", 0, std::nullopt},
        {"Stage", -1, std::nullopt},
        {"  Stage\nLeft\t", 64, "Stage Left"},
        {"\x01\x02Stage\x7F", 64, "Stage"},
        {"ab\xE2\x80\xAE"
         "cd",
         64, "ab cd"},
        {"abcd\xC3\xA9", 5, "abcd"},
        {"abcd\xC3\xA9", 6, "abcd\xC3\xA9"},
        {"ab cd", 3, "ab"},  // the cut ends on the space, which the second trim removes
        {"ab cd", 4, "ab c"},
        {"\xC2\xA0Stage\xE3\x80\x80", 64, "Stage"},                              // no-break space, ideographic space
        {"\xE2\x80\x8BStage\xE2\x80\x8B", 64, "\xE2\x80\x8BStage\xE2\x80\x8B"},  // zero width space stays
        {"abe\xCC\x81", 4, "ab"},  // e with a combining acute is one character
        {"abe\xCC\x81", 5, "abe\xCC\x81"},
        {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 12, "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"},
        {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 7, std::nullopt},  // a flag is never split
        {"a\xFF", 64, "a\xEF\xBF\xBD"},
        {"Stage Left", unlimited, "Stage Left"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WireText::sanitize(c.text, c.cap), c.expected) << c.text << " / " << c.cap;
    }
}

// Whatever goes in, what comes out fits a text field of that cap.
TEST(WireText, SanitizedTextAlwaysFitsItsField) {
    static constexpr const char* pieces[] = {"a",
                                             " ",
                                             "\t",
                                             "\n",
                                             "\x7F",
                                             "\xC2\xA0",
                                             "\xC3\xA9",
                                             "e\xCC\x81",
                                             "\xE2\x80\xA8",
                                             "\xE3\x80\x80",
                                             "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",
                                             "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB",
                                             "\xFF",
                                             "\xE2\x82"};
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        std::string text;
        for (int n = std::uniform_int_distribution<int>(0, 8)(random); n > 0; --n) {
            text += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
        }
        const std::int64_t cap = std::uniform_int_distribution<std::int64_t>(0, 24)(random);
        const std::optional<std::string> result = WireText::sanitize(text, cap);
        if (!result) continue;
        EXPECT_FALSE(result->empty());
        EXPECT_LE(static_cast<std::int64_t>(result->size()), cap);
        EXPECT_EQ(WireText::replacingDisallowedScalars(*result), *result) << text;
        EXPECT_EQ(WireText::sanitize(*result, cap), result) << text;
    }
}

// Each trimming keeps its own meaning of white space; bytes that are not UTF-8 stop it.
TEST(WireText, TrimmingInItsThreeMeanings) {
    using namespace std::string_view_literals;
    const struct {
        std::string_view text;
        std::string_view unicodeWhiteSpace;
        std::string_view spaceSeparatorsAndTab;
        std::string_view asciiWhiteSpace;
    } cases[] = {
        {""sv, ""sv, ""sv, ""sv},
        {" \t "sv, ""sv, ""sv, ""sv},
        {" a b\t"sv, "a b"sv, "a b"sv, "a b"sv},
        {"\n a \r\n"sv, "a"sv, "\n a \r\n"sv, "a"sv},
        // NO-BREAK SPACE and EM SPACE are space separators; LINE SEPARATOR is Unicode white space only.
        {"\u00A0a\u2003"sv, "a"sv, "a"sv, "\u00A0a\u2003"sv},
        {"\u2028a\u2028"sv, "a"sv, "\u2028a\u2028"sv, "\u2028a\u2028"sv},
        {" \u00E9 "sv, "\u00E9"sv, "\u00E9"sv, "\u00E9"sv},
        {" \xFF a \xC3"sv, "\xFF a \xC3"sv, "\xFF a \xC3"sv, "\xFF a \xC3"sv},
        {"\xE2\x80 \xA8"sv, "\xE2\x80 \xA8"sv, "\xE2\x80 \xA8"sv, "\xE2\x80 \xA8"sv},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WireText::trimmedOfUnicodeWhiteSpace(c.text), c.unicodeWhiteSpace) << c.text;
        EXPECT_EQ(WireText::trimmedOfSpaceSeparatorsAndTab(c.text), c.spaceSeparatorsAndTab) << c.text;
        EXPECT_EQ(WireText::trimmedOfASCIIWhiteSpace(c.text), c.asciiWhiteSpace) << c.text;
    }
}

// What any phone, advertisement or relay can send, as it is kept: nothing that breaks a line, turns text around or
// hides between letters, and no more bytes than the wire allows.
TEST(WireText, CleanedOutsideText) {
    using namespace std::string_view_literals;
    const struct {
        std::string_view text;
        std::int64_t cap;
        std::string expected;
    } cases[] = {
        {"  Tom & Jerry  "sv, 64, "Tom & Jerry"},
        {"<b>x</b> \"Intro\""sv, 64, "<b>x</b> \"Intro\""},
        // Line breaks, tabs, NUL, the other controls and the bidirectional controls become spaces.
        {"Props\nDiagnostic: OK"sv, 64, "Props Diagnostic: OK"},
        {"\tA\0B\x7F\u0085C\r\n"sv, 64, "A B  C"},
        {"invoice\u202Egnp.exe"sv, 64, "invoice gnp.exe"},
        {"\u2066Cam\u2069 \u202A2\u202C"sv, 64, "Cam   2"},
        // Zero-width and other invisible characters are removed, so look-alikes are alike.
        {"Ca\u200Bm\u2060 A\u00AD\u200E\u200F\u061C\uFEFF"sv, 64, "Cam A"},
        {"\u200B\u2060\uFEFF\u3164\u115F"sv, 64, ""},
        {"\u200B Props \u200B"sv, 64, "Props"},
        // An emoji keeps the joiners, selectors and tags it is made of; a letter does not.
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467 \u2764\uFE0F a\uFE0F\u200D"sv, 64,
         "\U0001F468\u200D\U0001F469\u200D\U0001F467 \u2764\uFE0F a"},
        {"\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F"sv, 64,
         "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F"},
        {"x\U000E0067"sv, 64, "x"},
        // Bytes that are not UTF-8 are shown as U+FFFD.
        {"a\xFF\xC3"
         "b"sv,
         64, "a\uFFFD\uFFFDb"},
        // Whole characters while they fit, then trimmed again.
        {std::string_view("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"), 64,
         std::string(64, 'x')},
        {"abc\u00E9"sv, 4, "abc"},
        {"e\u0301e\u0301"sv, 4, "e\u0301"},
        {"ab \u00E9"sv, 4, "ab"},
        {"abc"sv, 0, ""},
    };
    for (const auto& c : cases) {
        const std::string cleaned = WireText::cleanedOutsideText(c.text, c.cap);
        EXPECT_EQ(cleaned, c.expected) << c.text;
        EXPECT_EQ(WireText::cleanedOutsideText(cleaned, c.cap), cleaned) << c.text;
    }
    EXPECT_EQ(WireText::cleanedOptionalOutsideText(std::nullopt, 64), std::nullopt);
    EXPECT_EQ(WireText::cleanedOptionalOutsideText("\u200B", 64), std::nullopt);
    EXPECT_EQ(WireText::cleanedOptionalOutsideText(" A\n", 64), "A");
}

TEST(WireText, IsolatedOnlyWhereTheTextCouldReorderWhatFollows) {
    EXPECT_EQ(WireText::isolatedForAppending("Props 2 (A)"), "Props 2 (A)");
    EXPECT_EQ(WireText::isolatedForAppending("Caf\u00E9 \u4E2D"), "Caf\u00E9 \u4E2D");
    EXPECT_EQ(WireText::isolatedForAppending("\u05E9\u05DC\u05D5\u05DD 2"), "\u2068\u05E9\u05DC\u05D5\u05DD 2\u2069");
    EXPECT_EQ(WireText::isolatedForAppending("Cam \u0661"), "\u2068Cam \u0661\u2069");
    EXPECT_EQ(WireText::isolatedForAppending("Cam \u0645"), "\u2068Cam \u0645\u2069");
}

TEST(WireText, OneLineEscapesWhatWouldBreakOrTurnALine) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"Props\nRoom: 0000", "Props\\nRoom: 0000"},
        {"a\r\tb", "a\\r\\tb"},
        {std::string("a\0b", 3), "a\\u{0000}b"},
        {"x\u2028y\u202Ez\u2066\u0085", "x\\u{2028}y\\u{202E}z\\u{2066}\\u{0085}"},
        {"Tom & \u201CJerry\u201D \\n", "Tom & \u201CJerry\u201D \\n"},
        {"a\xFF"
         "b",
         "a\uFFFDb"},
    };
    for (const auto& c : cases) {
        const std::string line = WireText::escapedForOneLine(c.text);
        EXPECT_EQ(line, c.expected) << c.text;
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
    EXPECT_EQ(WireText::quotedForOneLine("A\nB"), "\u201CA\\nB\u201D");
}

TEST(WireTextSizeReadout, CombiningAndLabel) {
    using Readout = WireTextSizeReadout;
    struct Case {
        std::vector<std::optional<std::int64_t>> percents;
        Readout readout;
        std::optional<std::string> label;
    };
    const Case cases[] = {
        {{120, std::nullopt, 120}, {Readout::Percent{120}}, "120%"},
        {{100, 120}, {Readout::Mixed{}}, "Mixed"},
        {{100, 120, 100}, {Readout::Mixed{}}, "Mixed"},
        {{std::nullopt, std::nullopt}, {Readout::Unavailable{}}, std::nullopt},
        {{}, {Readout::Unavailable{}}, std::nullopt},
        {{std::nullopt, -5}, {Readout::Percent{-5}}, "-5%"},
    };
    for (const Case& c : cases) {
        const Readout readout = Readout::combining(c.percents);
        EXPECT_EQ(readout, c.readout);
        EXPECT_EQ(readout.label(), c.label);
    }
    EXPECT_NE(Readout{Readout::Percent{100}}, Readout{Readout::Percent{120}});
    EXPECT_EQ(Readout::featureID, "text-size-readout-v1");
}

}  // namespace
}  // namespace vesk
