#include "RemoteWireProtocol/WireText.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace vesk::WireText {
namespace {

// The text without the scalars isBlank accepts at either end.
template <typename IsBlank>
std::string_view trimmedWhere(std::string_view text, IsBlank isBlank) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    std::int64_t start = 0;
    while (start < length) {
        std::int64_t next = start;
        UChar32 scalar;
        U8_NEXT(bytes, next, length, scalar);
        if (scalar < 0 || !isBlank(scalar)) break;
        start = next;
    }
    std::int64_t end = length;
    while (end > start) {
        std::int64_t previous = end - 1;
        while (previous > start && U8_IS_TRAIL(bytes[previous])) --previous;
        std::int64_t next = previous;
        UChar32 scalar;
        U8_NEXT(bytes, next, end, scalar);
        if (scalar < 0 || next != end || !isBlank(scalar)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// The length of the longest run of whole extended grapheme clusters at the
// start of the text that fits in maxBytes.
std::size_t wholeCharactersPrefix(std::string_view text, std::int64_t maxBytes) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status), &utext_close);
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return 0;
    characters->setText(utext.get(), status);
    if (U_FAILURE(status)) return 0;
    std::int32_t fitting = 0;
    for (std::int32_t boundary = characters->next(); boundary != icu::BreakIterator::DONE;
         boundary = characters->next()) {
        if (boundary > maxBytes) break;
        fitting = boundary;
    }
    return static_cast<std::size_t>(fitting);
}

// Whether a format or ignorable scalar belongs to the emoji before it: a zero-width joiner between two pictographs,
// a variation selector choosing how a pictograph is drawn, or the tags of a subdivision flag.
bool continuesEmoji(UChar32 scalar) {
    return scalar == 0x200D || scalar == 0xFE0E || scalar == 0xFE0F || (scalar >= 0xE0020 && scalar <= 0xE007F);
}

bool isInvisibleFormat(UChar32 scalar) {
    return u_hasBinaryProperty(scalar, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || u_charType(scalar) == U_FORMAT_CHAR;
}

}  // namespace

bool isWellFormedUTF8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 scalar = 0;
        U8_NEXT(bytes, i, length, scalar);
        if (scalar < 0) return false;
    }
    return true;
}

bool isDisallowedTextScalar(char32_t scalar) {
    return scalar <= 0x1F || (scalar >= 0x7F && scalar <= 0x9F) || (scalar >= 0x2028 && scalar <= 0x202E) ||
           (scalar >= 0x2066 && scalar <= 0x2069);
}

std::string replacingDisallowedScalars(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    std::string result;
    result.reserve(text.size());
    std::int64_t i = 0;
    while (i < length) {
        const std::int64_t start = i;
        UChar32 scalar;
        U8_NEXT(bytes, i, length, scalar);
        if (scalar < 0) {
            result += "\xEF\xBF\xBD";  // U+FFFD for an ill-formed sequence
        } else if (isDisallowedTextScalar(static_cast<char32_t>(scalar))) {
            result += ' ';
        } else {
            result.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    return result;
}

std::optional<std::string> sanitize(std::string_view text, std::int64_t maxBytes) {
    if (maxBytes <= 0) return std::nullopt;
    const std::string cleaned = replacingDisallowedScalars(text);
    std::string_view result = trimmedOfSpaceSeparatorsAndTab(cleaned);
    if (static_cast<std::uint64_t>(result.size()) > static_cast<std::uint64_t>(maxBytes)) {
        result = trimmedOfSpaceSeparatorsAndTab(result.substr(0, wholeCharactersPrefix(result, maxBytes)));
    }
    if (result.empty()) return std::nullopt;
    return std::string(result);
}

std::string cleanedOutsideText(std::string_view text, std::int64_t maxBytes) {
    if (maxBytes <= 0) return {};
    // Most names and titles are printable ASCII, which holds nothing to remove.
    const bool printableASCII = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    if (printableASCII && static_cast<std::uint64_t>(text.size()) <= static_cast<std::uint64_t>(maxBytes)) {
        return std::string(trimmedOfASCIIWhiteSpace(text));
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    std::string cleaned;
    cleaned.reserve(text.size());
    // Whether the last scalar kept is part of an emoji, so that its joiner is told from one hidden in a word.
    bool inEmoji = false;
    std::int64_t i = 0;
    while (i < length) {
        const std::int64_t start = i;
        UChar32 scalar;
        U8_NEXT(bytes, i, length, scalar);
        if (scalar < 0) {
            cleaned += "\xEF\xBF\xBD";
            inEmoji = false;
            continue;
        }
        if (isDisallowedTextScalar(static_cast<char32_t>(scalar))) {
            cleaned += ' ';
            inEmoji = false;
            continue;
        }
        if (isInvisibleFormat(scalar)) {
            if (!(inEmoji && continuesEmoji(scalar))) continue;
        } else {
            inEmoji = u_hasBinaryProperty(scalar, UCHAR_EXTENDED_PICTOGRAPHIC) ||
                      u_hasBinaryProperty(scalar, UCHAR_EMOJI_MODIFIER);
        }
        cleaned.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    std::string_view result = trimmedOfUnicodeWhiteSpace(cleaned);
    if (static_cast<std::uint64_t>(result.size()) > static_cast<std::uint64_t>(maxBytes)) {
        result = trimmedOfUnicodeWhiteSpace(result.substr(0, wholeCharactersPrefix(result, maxBytes)));
    }
    return std::string(result);
}

std::optional<std::string> cleanedOptionalOutsideText(const std::optional<std::string>& text, std::int64_t maxBytes) {
    if (!text) return std::nullopt;
    std::string cleaned = cleanedOutsideText(*text, maxBytes);
    if (cleaned.empty()) return std::nullopt;
    return cleaned;
}

std::string isolatedForAppending(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    std::int64_t i = 0;
    while (i < length) {
        UChar32 scalar;
        U8_NEXT_OR_FFFD(bytes, i, length, scalar);
        const UCharDirection direction = u_charDirection(scalar);
        if (direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC || direction == U_ARABIC_NUMBER ||
            isDisallowedTextScalar(static_cast<char32_t>(scalar))) {
            return "\u2068" + std::string(text) + "\u2069";
        }
    }
    return std::string(text);
}

std::string escapedForOneLine(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    std::string result;
    result.reserve(text.size());
    std::int64_t i = 0;
    while (i < length) {
        const std::int64_t start = i;
        UChar32 scalar;
        U8_NEXT(bytes, i, length, scalar);
        if (scalar < 0) {
            result += "\xEF\xBF\xBD";
        } else if (!isDisallowedTextScalar(static_cast<char32_t>(scalar))) {
            result.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        } else if (scalar == '\n') {
            result += "\\n";
        } else if (scalar == '\r') {
            result += "\\r";
        } else if (scalar == '\t') {
            result += "\\t";
        } else {
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\u{%04X}", static_cast<unsigned>(scalar));
            result += escape;
        }
    }
    return result;
}

std::string quotedForOneLine(std::string_view text) {
    return "\u201C" + escapedForOneLine(text) + "\u201D";
}

std::string_view trimmedOfUnicodeWhiteSpace(std::string_view text) {
    return trimmedWhere(text, [](UChar32 scalar) { return u_isUWhiteSpace(scalar) != 0; });
}

std::string_view trimmedOfSpaceSeparatorsAndTab(std::string_view text) {
    return trimmedWhere(text,
                        [](UChar32 scalar) { return scalar == 0x09 || u_charType(scalar) == U_SPACE_SEPARATOR; });
}

std::string_view trimmedOfASCIIWhiteSpace(std::string_view text) {
    constexpr std::string_view whitespace = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(whitespace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(whitespace) - first + 1);
}

}  // namespace vesk::WireText
