#include "RemoteWireProtocol/WireTextEquivalence.hpp"

#include "RemoteWireProtocol/WireText.hpp"

#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <cstdint>

namespace vesk::WireTextEquivalence {

bool equivalent(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (!WireText::isWellFormedUTF8(a) || !WireText::isWellFormedUTF8(b)) return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return false;
    const auto normalised = [&](std::string_view text) {
        return nfd->normalize(
            icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size()))),
            status);
    };
    const icu::UnicodeString na = normalised(a);
    const icu::UnicodeString nb = normalised(b);
    return U_SUCCESS(status) && na == nb;
}

bool bothAbsentOrEquivalent(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return !a && !b;
    return equivalent(*a, *b);
}

}  // namespace vesk::WireTextEquivalence
