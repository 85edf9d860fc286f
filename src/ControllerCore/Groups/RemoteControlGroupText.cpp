#include "ControllerCore/Groups/RemoteControlGroupText.hpp"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace vesk::RemoteControlGroupText {

std::size_t characterCount(std::string_view text) {
    const icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters) return static_cast<std::size_t>(unicode.countChar32());
    characters->setText(unicode);
    std::size_t count = 0;
    for (std::int32_t boundary = characters->next(); boundary != icu::BreakIterator::DONE; boundary = characters->next()) {
        ++count;
    }
    return count;
}

struct CaseInsensitiveComparison::Collation {
    std::unique_ptr<icu::Collator> collator;
};

CaseInsensitiveComparison::CaseInsensitiveComparison(const std::string& locale)
    : collation_(std::make_unique<Collation>()) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale collationLocale = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(collationLocale, status));
    if (U_FAILURE(status) || !collator) return;
    // Secondary strength tells base letters and accents apart but not case;
    // normalisation makes composed and decomposed spellings compare alike.
    collator->setStrength(icu::Collator::SECONDARY);
    collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    if (U_SUCCESS(status)) collation_->collator = std::move(collator);
}

CaseInsensitiveComparison::~CaseInsensitiveComparison() = default;

bool CaseInsensitiveComparison::same(std::string_view a, std::string_view b) const {
    const icu::StringPiece first(a.data(), static_cast<std::int32_t>(a.size()));
    const icu::StringPiece second(b.data(), static_cast<std::int32_t>(b.size()));
    if (!collation_->collator) {
        // ICU always has root collation data; should it ever lack it, simple
        // case folding is the nearest rule.
        return icu::UnicodeString::fromUTF8(first).caseCompare(icu::UnicodeString::fromUTF8(second),
                                                               U_FOLD_CASE_DEFAULT) == 0;
    }
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collation_->collator->compareUTF8(first, second, status);
    return U_SUCCESS(status) && result == UCOL_EQUAL;
}

}  // namespace vesk::RemoteControlGroupText
