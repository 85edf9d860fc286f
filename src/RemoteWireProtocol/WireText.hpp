#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::WireText {

// Whether the bytes are well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool isWellFormedUTF8(std::string_view text);

// Whether the text charset of the wire refuses the scalar: the C0 and C1
// controls with DEL, the line and paragraph separators with the bidirectional
// embeddings and overrides, and the bidirectional isolates.
bool isDisallowedTextScalar(char32_t scalar);

// The text with every refused scalar replaced by one space. Bytes that are not
// well-formed UTF-8 become U+FFFD first.
std::string replacingDisallowedScalars(std::string_view text);

// The text made fit for a text field of at most maxBytes UTF-8 bytes: refused
// scalars become spaces, the ends are trimmed of whitespace, and whole
// characters are kept while they fit. Nothing when no text is left.
std::optional<std::string> sanitize(std::string_view text, std::int64_t maxBytes);

// The most bytes the wire lets a phone's texts have: its name, a scene or beat title or a notice, a reason.
inline constexpr std::int64_t deviceNameMaxBytes = 64;
inline constexpr std::int64_t titleMaxBytes = 120;
inline constexpr std::int64_t reasonMaxBytes = 200;

// Text from outside this controller (a phone's names, titles and reasons, an advertised name, the relay's words)
// made fit to keep, show and compare. Bytes that are not UTF-8 become U+FFFD; what the wire refuses (controls, line
// and paragraph separators, bidirectional embeddings, overrides and isolates) becomes one space; every other format
// or default-ignorable character (zero-width spaces and joiners, word joiner, soft hyphen, directional marks,
// fillers) is removed, except the joiners, variation selectors and tags that continue an emoji; Unicode white space
// is trimmed at both ends; whole characters are kept while they fit in maxBytes. Empty when nothing is left.
std::string cleanedOutsideText(std::string_view text, std::int64_t maxBytes);
// The same for a text that may be absent: nothing when absent or when nothing is left.
std::optional<std::string> cleanedOptionalOutsideText(const std::optional<std::string>& text, std::int64_t maxBytes);

// Outside text followed by words of our own ("name · A1B2"): inside a first-strong isolate when the text holds a
// right-to-left letter or an Arabic digit, so that it cannot reorder what follows it. Left-to-right text is
// returned as it is: there the isolate would change nothing and only add invisible marks to copies and to what a
// screen reader reads.
std::string isolatedForAppending(std::string_view text);

// The text made one line for a log or a report: every scalar the wire refuses is written as an escape ("\\n", "\\r",
// "\\t", else "\\u{202E}"), so that no text can start a line of its own or turn the rest of one around. Bytes that
// are not UTF-8 become U+FFFD.
std::string escapedForOneLine(std::string_view text);

// Outside text inside a one-line message: escaped as above, between curly quotes.
std::string quotedForOneLine(std::string_view text);

// The text without white space at either end, in the three meanings its callers use. A sequence that is not
// well-formed UTF-8 is not white space: trimming stops at it.
// Unicode White_Space: spaces of every kind, tabs, line and paragraph breaks.
std::string_view trimmedOfUnicodeWhiteSpace(std::string_view text);
// The space separators (general category Zs) and the tab, but not line breaks: what a wire text field trims.
std::string_view trimmedOfSpaceSeparatorsAndTab(std::string_view text);
// ASCII white space only: space, tab, line feed, carriage return, vertical tab and form feed.
std::string_view trimmedOfASCIIWhiteSpace(std::string_view text);

}  // namespace vesk::WireText
