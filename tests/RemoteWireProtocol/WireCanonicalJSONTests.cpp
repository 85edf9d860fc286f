/*
 * Checks a canonical JSON reader and writer against each other and against the standard library.
 * Small helpers turn text into bytes and back, so a test states a body as a string, parses it in
 * strict or lenient mode, and compares the value or its rewritten text. Fixed tables pin the edges
 * of the format. Seeded generators then cover numbers, whole value trees and the reuse of one tree
 * between readings. The number tests rest on a reference formatter built apart from the writer, so
 * a mistake the reader and writer share would still show.
 */
#include "RemoteWireProtocol/WireCanonicalJSON.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vesk {
namespace {

// The generator's own limit, the loop that builds `deep` and the nested(8) and nested(9) bodies
// repeat this number, so a change here has to be made there too.
constexpr std::int64_t wireDepth = 8;

// The length comes from the string_view, so a NUL inside the text counts as a byte. That is why
// the body holding one is built with an explicit length of 3: from a plain literal it would end at
// the NUL.
ByteView view(std::string_view text) {
    return ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The last argument of parse selects the mode: false demands canonical number text, true accepts
// other spellings. Lenient tests call parse directly.
std::optional<WireJSONValue> parseStrict(std::string_view body, std::int64_t maxDepth = wireDepth) {
    return WireCanonicalJSON::parse(view(body), maxDepth, false);
}

// nullopt means the writer refused the value. Tests compare this result directly with a string,
// and an empty optional equals no string, so a refusal also fails such a comparison.
std::optional<std::string> write(const WireJSONValue& value, std::int64_t maxDepth = wireDepth) {
    const std::optional<Bytes> bytes = WireCanonicalJSON::canonicalData(value, maxDepth);
    if (!bytes) return std::nullopt;
    return text(*bytes);
}

// The innermost array is empty, so the number of bracket pairs is the nesting depth: nested(2) is
// "[[]]".
std::string nested(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

// Canonical bodies: each parses strictly and is written back byte for byte.
TEST(WireCanonicalJSON, CanonicalBodiesRoundTripByteForByte) {
    // Keys sort by UTF-16 code units, not by UTF-8 bytes. U+1D49C begins with the surrogate D835,
    // which is below FF21, although its first UTF-8 byte F0 is above EF. The last body mixes kinds
    // to show that objects count toward depth as arrays do: three arrays, one object and four
    // arrays make exactly 8.
    const std::string bodies[] = {
        "{}",
        "[]",
        "true",
        "false",
        "null",
        "0",
        "-1.5",
        "100",
        "1e+21",
        "9007199254740992",
        "\"text\"",
        "\"\"",
        R"({"a":1,"b":2})",
        R"({"ab":1,"b":2})",
        R"({"a":1,"ab":2})",
        "{\"\xF0\x9D\x92\x9C\":1,\"\xEF\xBC\xA1\":2}",  // U+1D49C sorts before U+FF21
        R"("\u001f")",
        R"("\"\\\b\f\n\r\t")",
        "\"\x7F\"",
        "\"/\xC2\x85\xE2\x80\xA8\xF0\x9F\x98\x80\"",  // solidus, C1 control, U+2028 and an emoji stay raw
        R"({"a":[1,{"b":null}],"c":{"d":[true,false,"x"]}})",
        nested(8),
        "[[[{\"a\":[[[[]]]]}]]]",
    };
    for (const std::string& body : bodies) {
        const std::optional<WireJSONValue> value = parseStrict(body);
        // ASSERT leaves the test here on a refusal, since the next line dereferences the optional.
        ASSERT_TRUE(value.has_value()) << body;
        EXPECT_EQ(write(*value), body);
    }
}

TEST(WireCanonicalJSON, StrictParserRefusesWhatIsNotCanonical) {
    const std::string bodies[] = {
        "",
        // keys out of order or repeated
        R"({"a":1,"a":2})",
        R"({"b":1,"a":2})",
        "{\"\xEF\xBC\xA1\":1,\"\xF0\x9D\x92\x9C\":2}",
        // whitespace, byte-order mark, trailing bytes
        R"({"a":1, "b":2})",
        "{}\n",
        " {}",
        "\xEF\xBB\xBF{}",
        "{}}",
        "[]]",
        "1 ",
        // literals
        "nul",
        "nulll",
        "tru",
        "True",
        // structure
        "[1,]",
        "[,1]",
        "[1",
        "[1 2]",
        R"({"a"1})",
        R"({"a":1,})",
        R"({"a":1)",
        R"({a:1})",
        "{1:2}",
        "}",
        // strings
        "\"abc",
        R"("\u001F")",
        R"("\u000a")",
        R"("\u0041")",
        R"("\u0020")",
        R"("\u00")",
        R"("\/")",
        R"("\x")",
        "\"\\",
        "\"\t\"",
        std::string("\"\0\"", 3),
        // invalid UTF-8
        "\"\xC0\x80\"",          // overlong NUL
        "\"\xE0\x80\x80\"",      // overlong
        "\"\xF0\x8F\xBF\xBF\"",  // overlong
        "\"\xED\xA0\x80\"",      // surrogate
        "\"\xF4\x90\x80\x80\"",  // above U+10FFFF
        "\"\xF5\x80\x80\x80\"",
        "\"\xC3\"",  // truncated
        "\"\xE2\x82\"",
        "\"\x80\"",  // lone continuation
        "\"\xFF\"",
        "\"\xC3\\u0001\"",  // an escape cannot complete a sequence
        // numbers that are malformed, too large or not in their canonical text
        "1.0",
        "1e2",
        "-0",
        "0.10",
        "1E+21",
        "1e21",
        "9007199254740993",
        "01",
        "+1",
        ".5",
        "1.",
        "1e",
        "1e+",
        "-",
        "-a",
        "1e400",
        "-1e400",
        "1e-400",
        "0.1e1",
        "1.50",
        "1.5e0",
        "15e-1",
        "0.0",
        "0e0",
        "1e-7 ",
        "1.0e-7",
        "[01]",
        // nesting past the limit
        nested(9),
        "[[[[{\"a\":[[[[]]]]}]]]]",
    };
    for (const std::string& body : bodies) {
        EXPECT_FALSE(parseStrict(body).has_value()) << body;
    }
}

TEST(WireCanonicalJSON, DepthLimitIsTheCallers) {
    // The same bodies fail at the default limit of 8, so the refusal comes from the caller's
    // number and not from a limit fixed in the parser.
    EXPECT_TRUE(parseStrict(nested(9), 9).has_value());
    EXPECT_TRUE(parseStrict("[[[[{\"a\":[[[[]]]]}]]]]", 9).has_value());
    EXPECT_TRUE(parseStrict("[[]]", 2).has_value());
    EXPECT_FALSE(parseStrict("[[]]", 1).has_value());
    // Depth counts containers only. A bare number needs none and passes with a limit of 0, while
    // even an empty object needs 1.
    EXPECT_TRUE(parseStrict("1", 0).has_value());
    EXPECT_FALSE(parseStrict("{}", 0).has_value());

    WireJSONValue deep = WireJSONArray{};
    // Counting starts at 1 because `deep` is already one array; seven more wraps make eight
    // levels.
    for (int i = 1; i < 8; ++i) deep = WireJSONArray{deep};
    EXPECT_EQ(write(deep), nested(8));
    // The writer keeps the same limit as the parser. One more array or object around eight levels
    // makes nine, and the whole value is refused, with no shortened output.
    EXPECT_EQ(write(WireJSONArray{deep}), std::nullopt);
    EXPECT_EQ(write(WireJSONObject{{"a", deep}}), std::nullopt);
    EXPECT_EQ(write(WireJSONObject{}, 0), std::nullopt);
}

TEST(WireCanonicalJSON, LenientParserAcceptsAnyNumberText) {
    struct Case {
        const char* body;
        double value;
        const char* rewritten;
    };
    // Each row gives the body, the double it reads as and the canonical text of that double.
    // Underflow is accepted and gives zero, and a negative zero is rewritten as "0". The 30-digit
    // integer is rounded to the nearest double and comes back with 17 significant digits and an
    // exponent.
    const Case cases[] = {
        {"1.0", 1, "1"},
        {"1e2", 100, "100"},
        {"-0", 0, "0"},
        {"0.10", 0.1, "0.1"},
        {"1E+21", 1e21, "1e+21"},
        {"1e-400", 0, "0"},
        {"-1e-400", 0, "0"},
        {"123456789012345678901234567890", 1.2345678901234568e29, "1.2345678901234568e+29"},
        {"9007199254740993", 9007199254740992.0, "9007199254740992"},
        {"1.50", 1.5, "1.5"},
        {"1e22", 1e22, "1e+22"},
        {"1e23", 1e23, "1e+23"},
        {"-0.0e5", 0, "0"},
        {"0.000000000000000000000000000001e-300", 0, "0"},
        {"12345678901234567890e-20", 0.1234567890123456789, "0.12345678901234568"},
    };
    for (const Case& c : cases) {
        const std::optional<WireJSONValue> value = WireCanonicalJSON::parse(view(c.body), wireDepth, true);
        ASSERT_TRUE(value.has_value()) << c.body;
        EXPECT_EQ(*value, WireJSONValue(c.value)) << c.body;
        EXPECT_EQ(write(*value), c.rewritten) << c.body;
    }
    // Everything but the number text stays strict.
    for (const char* body : {"1e400", "01", "1.", "[1.0, 2]", R"({"b":1.0,"a":2})", "1.0 "}) {
        // Overflow is refused even here, unlike underflow, because 1e400 has no finite double. The
        // other bodies break the number grammar, the whitespace rule or the key order, which
        // lenient mode does not relax.
        EXPECT_FALSE(WireCanonicalJSON::parse(view(body), wireDepth, true).has_value()) << body;
    }
}

TEST(WireCanonicalJSON, NumberTextIsECMAScriptNumberToString) {
    struct Case {
        double value;
        const char* text;
    };
    // The rows sit on both sides of each change of layout: 1e20 is written out in full and 1e21
    // takes an exponent, 0.000001 stays positional and 1e-7 does not. The last three are the
    // largest finite double, the smallest subnormal and the smallest normal.
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-1.5, "-1.5"},
        {100, "100"},
        {123.456, "123.456"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.000001, "0.000001"},
        {0.000001234, "0.000001234"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {-1e-7, "-1e-7"},
        {1e15, "1000000000000000"},
        {123456789012345.6, "123456789012345.6"},
        {1e20, "100000000000000000000"},
        {1.2345678901234568e20, "123456789012345680000"},
        {1e21, "1e+21"},
        {1.5e300, "1.5e+300"},
        {9007199254740992.0, "9007199254740992"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WireCanonicalJSON::numberText(c.value), c.text);
        // The strict parser takes exactly that text back.
        const std::optional<WireJSONValue> parsed = parseStrict(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        // The -0.0 row passes although its text "0" reads back as positive zero, because the two
        // zeros compare equal.
        EXPECT_EQ(*parsed->number(), c.value) << c.text;
    }
}

TEST(WireCanonicalJSON, WriterEscapesOnlyWhatTheCanonicalFormEscapes) {
    // Only the control byte is escaped. U+2028 stays as its three raw bytes, although some JSON
    // writers escape it.
    EXPECT_EQ(write("\x01\xE2\x80\xA8"), "\"\\u0001\xE2\x80\xA8\"");

    std::string controls;
    // Starting at 0 puts a NUL first, so the check also shows that the writer goes by the string's
    // length and does not stop at a terminator.
    for (char c = 0; c < 0x20; ++c) controls.push_back(c);
    controls += "\"\\/\x7F";
    EXPECT_EQ(write(controls),
              "\"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r\\u000e\\u000f"
              "\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001a\\u001b\\u001c\\u001d"
              "\\u001e\\u001f\\\"\\\\/\x7F\"");
    EXPECT_EQ(parseStrict(*write(controls)), WireJSONValue(controls));
}

// Strings are scanned several bytes at a time: a byte that must be escaped,
// refused or decoded is found wherever it falls in the string.
TEST(WireCanonicalJSON, FindsSpecialBytesAtEveryPlaceInAString) {
    // The first four are escaped on writing. The two-byte character and DEL are written unchanged,
    // so they catch a scan that stops on a byte and then alters it.
    const struct {
        std::string special;
        std::string written;
    } specials[] = {
        {"\"", "\\\""}, {"\\", "\\\\"}, {"\n", "\\n"}, {"\x1F", "\\u001f"}, {"\xC3\xA9", "\xC3\xA9"}, {"\x7F", "\x7F"},
    };
    for (const auto& [special, written] : specials) {
        for (std::size_t length = 0; length < 20; ++length) {
            // `at` runs up to and including `length`, so the special byte also lands first, last
            // and alone in the string.
            for (std::size_t at = 0; at <= length; ++at) {
                const std::string plain(length, 'p');
                // With length 3, at 1 and a newline, raw is p, newline, p, p, and the expected
                // text has \n as two characters in that place.
                const std::string raw = plain.substr(0, at) + special + plain.substr(at);
                const std::string expected = "\"" + plain.substr(0, at) + written + plain.substr(at) + "\"";
                EXPECT_EQ(write(raw), expected) << length << " " << at;
                EXPECT_EQ(parseStrict(expected), WireJSONValue(raw)) << length << " " << at;
            }
        }
    }
    // A raw control byte or a broken sequence is refused wherever it is.
    for (std::size_t at = 0; at < 20; ++at) {
        EXPECT_EQ(parseStrict("\"" + std::string(at, 'p') + "\n" + std::string(9, 'p') + "\""), std::nullopt) << at;
        // C3 opens a two-byte sequence, but the p after it is no continuation byte, so the
        // sequence is broken in the middle of the string and not by its end.
        EXPECT_EQ(parseStrict("\"" + std::string(at, 'p') + "\xC3" + std::string(9, 'p') + "\""), std::nullopt) << at;
        EXPECT_EQ(write(std::string(at, 'p') + "\xFF" + std::string(9, 'p')), std::nullopt) << at;
    }
}

TEST(WireCanonicalJSON, WriterRefusesValuesOutsideTheModel) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(write(nan), std::nullopt);
    EXPECT_EQ(write(infinity), std::nullopt);
    // One bad element refuses the whole array; the valid 1 before it is not returned as partial
    // output.
    EXPECT_EQ(write(WireJSONArray{1, -infinity}), std::nullopt);
    EXPECT_EQ(write("\xC3"), std::nullopt);
    EXPECT_EQ(write("\xED\xA0\x80"), std::nullopt);
    // Keys are held to the same UTF-8 rule as string values.
    EXPECT_EQ(write(WireJSONObject{{"\xC0\x80", 1}}), std::nullopt);

    // A key edited in place can break the object's order; it is not written.
    WireJSONObject object{{"a", 1}, {"b", 2}};
    // The keys now read "c", "b", which is out of order.
    object.begin()->key = "c";
    EXPECT_EQ(write(object), std::nullopt);
    // Both keys are now "b". Order has to be strictly rising, so equal neighbours are refused as
    // well.
    object.begin()->key = "b";
    EXPECT_EQ(write(object), std::nullopt);
}

// Number text against the standard library's reading: the value is the
// correctly rounded one, and strict mode takes exactly the canonical texts.
// ECMAScript's Number-to-String from the standard library's shortest digits,
// worked out apart from the writer, for any finite double.
std::string referenceNumberText(double x) {
    // Catches -0.0 too, since it compares equal to 0, so no minus sign is produced for it.
    if (x == 0) return "0";
    std::string sign = x < 0 ? "-" : "";
    char text[64];
    // Without a precision argument to_chars gives the fewest digits that read back to the same
    // double. It writes no terminating NUL, so the length has to come from the returned pointer.
    const char* end = std::to_chars(text, text + sizeof text, std::fabs(x), std::chars_format::scientific).ptr;
    const std::string scientific(text, static_cast<std::size_t>(end - text));
    const std::size_t mark = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, mark)) {
        if (c != '.') digits += c;
    }
    const int k = static_cast<int>(digits.size());
    // n is where the decimal point falls, counted from the front of the digits. For 123.45 the
    // scientific text is 1.2345e+02, so digits is "12345", k is 5 and n is 3.
    const int n = std::stoi(scientific.substr(mark + 1)) + 1;
    // Whole numbers are padded with zeros: 100 has digits "1", k 1 and n 3, so two zeros follow.
    // The next test relies on this return, because from there on k is greater than n and some
    // digits remain after the point.
    if (k <= n && n <= 21) return sign + digits + std::string(static_cast<std::size_t>(n - k), '0');
    if (0 < n && n <= 21) {
        return sign + digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
    }
    // 1e-6 has n = -5 and becomes "0." with five zeros and a 1. 1e-7 has n = -6, fails the test
    // and falls through to the exponent form.
    if (-6 < n && n <= 0) return sign + "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    // Going through an integer drops the zero padding that to_chars puts in the exponent: "e-07"
    // becomes "e-7".
    const std::string exponent = (n - 1 >= 0 ? "+" : "-") + std::to_string(std::abs(n - 1));
    return sign + digits.substr(0, 1) + (k > 1 ? "." + digits.substr(1) : "") + "e" + exponent;
}

TEST(WireCanonicalJSON, NumberTextMatchesTheShortestDigitsEverywhere) {
    // The fixed seed and the use of raw engine output, without a distribution, give the same
    // sequence with every standard library, so a failure can be repeated.
    std::mt19937_64 random(1103);
    const auto check = [](double x) {
        // Random bit patterns include infinities and NaNs, which have no number text to compare.
        if (!std::isfinite(x)) return;
        // ASSERT inside a lambda returns from the lambda only, so the remaining values are still
        // checked after a failure. The hexfloat output shows the exact double.
        ASSERT_EQ(WireCanonicalJSON::numberText(x), referenceNumberText(x)) << std::hexfloat << x;
    };
    // The edges of the layout and of the binary format: zeros, subnormals up
    // to the smallest normal, the 1e-7 and 1e21 switches to an exponent,
    // whole numbers up to 2^53 and past it, every power of two (where the gap
    // below is half the gap above) and every power of ten, each with its
    // neighbours.
    std::vector<double> edges = {0.0,
                                 -0.0,
                                 std::numeric_limits<double>::denorm_min(),
                                 2 * std::numeric_limits<double>::denorm_min(),
                                 3 * std::numeric_limits<double>::denorm_min(),
                                 std::numeric_limits<double>::min(),
                                 std::numeric_limits<double>::max(),
                                 std::numeric_limits<double>::epsilon(),
                                 1e-7,
                                 1e21,
                                 9007199254740991.0,
                                 9007199254740992.0,
                                 9007199254740993.0,
                                 123456789012345680000.0,
                                 0.1 + 0.2,
                                 5e-324,
                                 2.2250738585072009e-308};
    // Small bit patterns are the smallest subnormals: the pattern n is n times denorm_min.
    for (std::uint64_t bits = 1; bits < 4096; ++bits) edges.push_back(std::bit_cast<double>(bits));
    for (int e = -1074; e <= 1023; ++e) edges.push_back(std::ldexp(1.0, e));
    // strtod reads the decimal text directly, which avoids any rounding error that computing the
    // power could bring in.
    for (int e = -323; e <= 308; ++e) edges.push_back(std::strtod(("1e" + std::to_string(e)).c_str(), nullptr));
    for (std::uint64_t n = 1; n < 100000; n += 7) edges.push_back(static_cast<double>(n));
    for (int e = 0; e <= 53; ++e) edges.push_back(std::ldexp(1.0, e) - 1);
    // Walks a copy, because push_back can reallocate `edges` and would invalidate the iterators of
    // a loop over it.
    for (const double edge : std::vector<double>(edges)) {
        edges.push_back(std::nextafter(edge, 0.0));
        // Aiming at 1e308 and not at infinity keeps the neighbours finite. The largest double lies
        // above that target, so for it this step goes down as well.
        edges.push_back(std::nextafter(edge, 1e308));
    }
    for (const double edge : edges) {
        check(edge);
        check(-edge);
    }
    for (int i = 0; i < 40000; ++i) {
        // Any bit pattern, then the short decimals wire values mostly are
        // (whole numbers over a power of ten, and their neighbours).
        check(std::bit_cast<double>(random()));
        // Below 10^14 a whole number is exact in a double. 12345 divided by 10^2 gives 123.45, the
        // kind of short decimal meant here.
        const auto whole = static_cast<double>(random() % 100000000000000);
        const double scaled = whole / std::pow(10.0, static_cast<double>(random() % 16));
        check(scaled);
        check(-scaled);
        check(std::nextafter(scaled, 0.0));
        check(std::nextafter(scaled, 1e300));
    }
}

TEST(WireCanonicalJSON, NumbersReadAsTheStandardLibraryReadsThem) {
    std::mt19937 random(1102);
    const auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    for (int i = 0; i < 20000; ++i) {
        std::string text = pick(2) == 0 ? "-" : "";
        if (pick(4) == 0) {
            // Below one, as most wire numbers are: zeros after the point count
            // for nothing in the number of significant digits.
            text += "0.";
            text += std::string(static_cast<std::size_t>(pick(8)), '0');
            // The count is drawn once, when the loop starts, so between 1 and 20 digits follow.
            for (int d = 1 + pick(20); d > 0; --d) text += static_cast<char>('0' + pick(10));
        } else {
            const int integerDigits = 1 + pick(20);
            // The first digit is 1 to 9, because a leading zero before another digit is malformed
            // in either mode and would fail the lenient check below.
            text += static_cast<char>('1' + pick(9));
            for (int d = 1; d < integerDigits; ++d) text += static_cast<char>('0' + pick(10));
            if (pick(2) == 0) {
                text += '.';
                for (int d = 1 + pick(20); d > 0; --d) text += static_cast<char>('0' + pick(10));
            }
        }
        // With at most 20 integer digits and an exponent of at most 39, the value stays far from
        // overflow and underflow, so from_chars reports no range error that would leave `expected`
        // at its initial 0.
        if (pick(2) == 0) text += "e" + std::string(pick(2) == 0 ? "-" : "+") + std::to_string(pick(40));
        double expected = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected);

        const std::optional<WireJSONValue> lenient = WireCanonicalJSON::parse(view(text), wireDepth, true);
        ASSERT_TRUE(lenient.has_value()) << text;
        EXPECT_EQ(*lenient->number(), expected) << text;
        // Strict mode has to accept the text exactly when it is already canonical: "1.5" passes,
        // while "1.50" has the same value and is refused.
        EXPECT_EQ(parseStrict(text).has_value(), WireCanonicalJSON::numberText(expected) == text) << text;
        // The canonical text of the same value always passes.
        EXPECT_TRUE(parseStrict(WireCanonicalJSON::numberText(expected)).has_value()) << text;
    }
}

// Random values across the model: what the writer produces parses back strictly
// to an equal value and is written again byte for byte.
class RandomValues {
public:
    explicit RandomValues(std::uint32_t seed) : random_(seed) {}

    WireJSONValue value(int depth) {
        // `depth` is the number of containers already around this value. At 8 the two container
        // kinds drop out of the draw, so a tree started at 0 stays within wireDepth and any
        // refusal by the writer is a real failure.
        const int kinds = depth < 8 ? 7 : 5;
        switch (pick(kinds)) {
            case 0:
                return nullptr;
            case 1:
                return pick(2) == 0;
            case 2:
                return number();
            case 3:
            case 4:
                return string();
            case 5: {
                WireJSONArray elements;
                for (int n = pick(5); n > 0; --n) elements.push_back(value(depth + 1));
                return elements;
            }
            default: {
                WireJSONObject members;
                // Short random keys can repeat and arrive in any order. The test depends on set
                // leaving the members sorted and distinct, since the writer refuses anything else.
                // The order in which the two arguments are evaluated is not fixed by C++, so one
                // seed can give different trees on different compilers.
                for (int n = pick(5); n > 0; --n) members.set(string(), value(depth + 1));
                return members;
            }
        }
    }

private:
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }

    double number() {
        switch (pick(4)) {
            case 0:
                return std::uniform_int_distribution<std::int64_t>(-1000000, 1000000)(random_);
            case 1:
                return std::uniform_real_distribution<double>(-1e6, 1e6)(random_);
            case 2:
                // The exponent runs from -1074 to 1023, which spreads values over the whole range
                // of magnitudes. The factor stays within -1 and 1, so the result cannot overflow;
                // at the low end it rounds to a subnormal or zero.
                return std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random_), pick(2098) - 1074);
            default: {
                // Any finite bit pattern, subnormals included.
                while (true) {
                    // Draws again on an infinity or NaN, which is 1 pattern in 2048, as the writer
                    // refuses those.
                    const double x = std::bit_cast<double>(std::uniform_int_distribution<std::uint64_t>()(random_));
                    if (std::isfinite(x)) return x;
                }
            }
        }
    }

    std::string string() {
        // Chosen around the borders of the encoding: 0x7F ends the one-byte range, 0xFFFF and
        // 0x10000 meet at the step from three bytes to four, and 0xD7FF and 0xE000 enclose the
        // surrogates. No surrogate may be added, because the writer refuses its encoding.
        static constexpr char32_t samples[] = {0x00,   0x08,   0x1F,    0x22,    0x2F,    0x41,    0x5C,
                                               0x7F,   0x85,   0xE9,    0x2028,  0xD7FF,  0xE000,  0xFEFF,
                                               0xFF21, 0xFFFF, 0x10000, 0x1D49C, 0x1F600, 0x10FFFF};
        std::string s;
        for (int n = pick(6); n > 0; --n) {
            // Half of the characters come from a to d, so keys that repeat or begin with one
            // another turn up often.
            char32_t c = pick(2) == 0 ? samples[pick(std::size(samples))] : static_cast<char32_t>(0x61 + pick(4));
            appendUTF8(s, c);
        }
        return s;
    }

    // Expects a code point that is no surrogate and at most 0x10FFFF; it does not check either.
    static void appendUTF8(std::string& s, char32_t c) {
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            // The shift binds tighter than the |, so this is 0xC0 | (c >> 6). U+00E9 gives C3,
            // then A9 from its low six bits.
            s += static_cast<char>(0xC0 | c >> 6);
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += static_cast<char>(0xE0 | c >> 12);
            s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // U+1D49C comes out as F0 9D 92 9C, the bytes spelled out in the key order tests.
            s += static_cast<char>(0xF0 | c >> 18);
            s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    // Each draw advances this state, so adding or removing a draw changes all the values after it
    // for the same seed.
    std::mt19937 random_;
};

TEST(WireCanonicalJSON, WrittenValuesParseBackStrictlyAndRewriteIdentically) {
    RandomValues values(20240611);
    for (int i = 0; i < 4000; ++i) {
        const WireJSONValue value = values.value(0);
        const std::optional<Bytes> bytes = WireCanonicalJSON::canonicalData(value, wireDepth);
        ASSERT_TRUE(bytes.has_value()) << "value " << i;
        const std::optional<WireJSONValue> parsed = WireCanonicalJSON::parse(*bytes, wireDepth, false);
        ASSERT_TRUE(parsed.has_value()) << text(*bytes);
        // Checks that nothing was lost, while the next line checks the bytes; equal values alone
        // would not prove the text unique.
        EXPECT_EQ(*parsed, value) << text(*bytes);
        EXPECT_EQ(WireCanonicalJSON::canonicalData(*parsed, wireDepth), bytes) << text(*bytes);
    }
}

// Read in turn into one tree, whose strings and containers are filled again,
// each document gives what a fresh reading gives: containers that grow,
// shrink and empty, values that change kind, and readings that fail part way.
TEST(WireCanonicalJSON, ReadingIntoAnEarlierTreeGivesWhatAFreshReadingGives) {
    const std::string first =
        R"({"a":[1,"two",{"x":3}],"b":"a string too long to sit inside its object","c":{"d":null}})";
    // The order matters, as each document is read into what the one before it left behind. `first`
    // comes back after containers were emptied, after values changed kind and after a failed
    // reading. Three documents fail: the one cut off after "b":, the one with "y" before "x", and
    // the unclosed array.
    const std::vector<std::string> documents = {
        first,
        R"({"a":[1,"two",{"x":3,"y":[4]},5],"b":"short","c":{"d":null,"e":true}})",
        R"({"a":[],"b":{"now":"an object"},"c":{}})",
        R"({"a":[false],"b":"x","c":"no longer an object"})",
        first,
        R"({"a":[1,"two",{"x":3}],"b":)",
        first,
        R"({"a":[1,"two",{"y":3,"x":4}]})",
        R"([1,2)",
        R"("just a string")",
        R"({"k":"v"})",
    };
    WireJSONValue reused;
    for (const std::string& document : documents) {
        const std::optional<WireJSONValue> fresh = parseStrict(document);
        EXPECT_EQ(WireCanonicalJSON::parse(view(document), wireDepth, false, reused), fresh.has_value()) << document;
        // After a failed reading the tree has to equal a default value, so neither the part
        // already read nor the earlier document may remain.
        EXPECT_EQ(reused, fresh.value_or(WireJSONValue())) << document;
    }
    // The same `reused` carries on from the last document above, now through random shapes.
    RandomValues values(20261217);
    for (int i = 0; i < 2000; ++i) {
        const WireJSONValue value = values.value(0);
        const std::optional<Bytes> bytes = WireCanonicalJSON::canonicalData(value, wireDepth);
        ASSERT_TRUE(bytes.has_value());
        ASSERT_TRUE(WireCanonicalJSON::parse(*bytes, wireDepth, false, reused)) << text(*bytes);
        EXPECT_EQ(reused, value) << text(*bytes);
    }
}

// The writer's room grows in the middle of a value: past its first few
// kilobytes and past the size it keeps between documents, which it gives back.
TEST(WireCanonicalJSON, DocumentsLongerThanTheWritersRoomAreWrittenWhole) {
    WireJSONArray elements;
    for (int i = 0; i < 300; ++i) {
        // Each quote is written as two bytes, so the output outgrows the input; for i = 0 the
        // string is empty.
        elements.push_back(std::string(static_cast<std::size_t>(i) * 7, '"'));
        elements.push_back(WireJSONObject{{std::string(static_cast<std::size_t>(i), 'k'), 0.1 * i}});
    }
    elements.push_back(std::string(400000, '\x01'));
    const WireJSONValue value(std::move(elements));
    // The second pass writes the same value after the first has outgrown the room, so it shows
    // that the writer still works once that room was given back.
    for (int pass = 0; pass < 2; ++pass) {
        const std::optional<Bytes> bytes = WireCanonicalJSON::canonicalData(value, wireDepth);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_GT(bytes->size(), std::size_t{2} << 20);
        EXPECT_EQ(WireCanonicalJSON::parse(*bytes, wireDepth, false), value);
    }
}

}  // namespace
}  // namespace vesk
