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

// The text without white space at either end, in the three meanings its callers use. A sequence that is not
// well-formed UTF-8 is not white space: trimming stops at it.
// Unicode White_Space: spaces of every kind, tabs, line and paragraph breaks.
std::string_view trimmedOfUnicodeWhiteSpace(std::string_view text);
// The space separators (general category Zs) and the tab, but not line breaks: what a wire text field trims.
std::string_view trimmedOfSpaceSeparatorsAndTab(std::string_view text);
// ASCII white space only: space, tab, line feed, carriage return, vertical tab and form feed.
std::string_view trimmedOfASCIIWhiteSpace(std::string_view text);

}  // namespace vesk::WireText
